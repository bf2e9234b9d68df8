import { describe, expect, it } from 'vitest';
import { sandboxFormReducer, sandboxFormStart, type SandboxFormEvent } from './sandboxForm';

const run = (events: SandboxFormEvent[]) => events.reduce(sandboxFormReducer, sandboxFormStart('#2563eb'));

describe('the new sandbox form', () => {
  it('asks for a name before saving, a blank one included, and forgets the note once one is given', () => {
    const blank = run([{ type: 'field', field: 'name', value: '   ' }, { type: 'submit' }]);
    expect(blank.nameError).toBe('Give the sandbox a name. The rail shows it.');
    expect(run([{ type: 'field', field: 'name', value: 'laravel-api' }, { type: 'submit' }]).nameError).toBeNull();
  });
});
