import { describe, expect, it } from 'vitest';
import { sandboxFormReducer, sandboxFormStart, type SandboxFormEvent } from './sandboxForm';

const run = (events: SandboxFormEvent[]) => events.reduce(sandboxFormReducer, sandboxFormStart('#2563eb'));

describe('the new sandbox form', () => {
  it('asks for a name before saving, a blank one included', () => {
    expect(run([{ type: 'field', field: 'name', value: '   ' }, { type: 'submit' }])).toMatchObject({ phase: 'editing', error: 'Give the sandbox a name. The rail shows it.' });
  });

  it('saves once, and a later submit clears the failure of the one before', () => {
    const saving = run([{ type: 'field', field: 'name', value: 'laravel-api' }, { type: 'field', field: 'color', value: '#16a34a' }, { type: 'submit' }]);
    expect(saving).toMatchObject({ phase: 'saving', color: '#16a34a', error: null });
    expect(sandboxFormReducer(saving, { type: 'submit' })).toBe(saving);
    const failed = sandboxFormReducer(saving, { type: 'failed', error: 'Offline.' });
    expect(failed).toMatchObject({ phase: 'editing', error: 'Offline.' });
    expect(sandboxFormReducer(failed, { type: 'submit' })).toMatchObject({ phase: 'saving', error: null });
  });
});
