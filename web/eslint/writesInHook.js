// A local lint rule: a call of the workspace API that changes the workspace is named only inside
// the write function handed to `useWrite`, so every write gets the hook's guarantees (one write per
// answer, its ending told even when its form has gone). The write calls are listed in
// src/workspace/api/writes.json, which a unit test keeps true to the API modules. An exception
// needs a disable comment that says why.
import { readFileSync } from 'node:fs';

const table = JSON.parse(readFileSync(new URL('../src/workspace/api/writes.json', import.meta.url), 'utf8'));
const objects = new Map(Object.entries(table.objects));
const functions = new Set(table.functions);

const isFunction = (n) => n.type === 'ArrowFunctionExpression' || n.type === 'FunctionExpression';

/** Whether `node` sits inside the function that is the first argument of a `useWrite(…)` call. */
function insideWrite(node) {
  for (let child = node, n = node.parent; n; child = n, n = n.parent) {
    if (n.type === 'CallExpression' && n.callee.type === 'Identifier' && n.callee.name === 'useWrite' && n.arguments[0] === child && isFunction(child)) return true;
  }
  return false;
}

export const writesInHook = {
  meta: {
    type: 'problem',
    docs: { description: 'Workspace writes are made only inside a useWrite write function' },
    messages: {
      outside: '{{name}} changes the workspace: call it inside the write function given to useWrite, which tells its ending even when the form has gone.',
      whole: '{{name}} holds workspace writes: name the call you need (a write only inside a useWrite write function).',
    },
    schema: [],
  },
  create(context) {
    return {
      MemberExpression(node) {
        if (node.computed || node.object.type !== 'Identifier' || node.property.type !== 'Identifier') return;
        const methods = objects.get(node.object.name);
        if (!methods?.includes(node.property.name) || insideWrite(node)) return;
        context.report({ node, messageId: 'outside', data: { name: `${node.object.name}.${node.property.name}` } });
      },
      Identifier(node) {
        const p = node.parent;
        // Imports, and names in types (`typeof contactsApi.create`), call nothing.
        if (p.type === 'ImportSpecifier' || p.type === 'ExportSpecifier' || p.type.startsWith('TS')) return;
        if (p.type === 'MemberExpression' && p.object === node) return;
        if ((p.type === 'MemberExpression' && p.property === node && !p.computed) || (p.type === 'Property' && p.key === node && !p.computed && p.value !== node)) return;
        if (functions.has(node.name)) {
          if (!insideWrite(node)) context.report({ node, messageId: 'outside', data: { name: node.name } });
        } else if (objects.has(node.name)) {
          // Handed on whole or taken apart, its writes could be called anywhere.
          context.report({ node, messageId: 'whole', data: { name: node.name } });
        }
      },
    };
  },
};
