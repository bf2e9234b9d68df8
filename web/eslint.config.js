// The web interface's lint: TypeScript's recommended rules and the rules of
// hooks over the interface's own code (`npm run lint`, run by `make test`), and
// the one road of the workspace's writes: through `workspace/useWrite.ts`.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';
import { writesInHook } from './eslint/writesInHook.js';

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Unused names are an error, but a leading underscore says "on purpose".
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // A mutation is the write hook's (or, for a read asked for with a click, useRead's): one made
    // beside them would not tell a late ending. The workspace's own modules define the calls.
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/workspace/**', 'src/**/*.test.ts'],
    plugins: { ov: { rules: { 'writes-in-hook': writesInHook } } },
    rules: {
      'ov/writes-in-hook': 'error',
      'no-restricted-imports': ['error', {
        paths: [{
          name: '@tanstack/react-query',
          importNames: ['useMutation', 'MutationObserver', 'MutationCache'],
          message: 'Write through useWrite (workspace/useWrite.ts), or read on a click through useRead: either tells how it ended.',
        }],
      }],
      'no-restricted-syntax': ['error', {
        selector: 'ImportSpecifier[imported.name=/^api(Request|Send|Fetch|Read)$/]',
        message: 'Pages call the workspace through the API modules of workspace/api, never the client itself.',
      }],
    },
  },
  {
    // Inside the workspace layer only the hooks made for it hold a mutation.
    files: ['src/workspace/**/*.{ts,tsx}'],
    ignores: ['src/workspace/useWrite.ts', 'src/workspace/useRead.ts', 'src/**/*.test.ts'],
    rules: {
      'no-restricted-imports': ['error', {
        paths: [{ name: '@tanstack/react-query', importNames: ['useMutation', 'MutationObserver', 'MutationCache'], message: 'Mutations live in useWrite and useRead.' }],
      }],
    },
  },
);
