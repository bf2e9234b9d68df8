import { describe, expect, it } from 'vitest';
import { actionErrorText, profileReducer, profileStart, type ProfileEvent } from './companyPageFlow';

const run = (events: ProfileEvent[], write: string | null = null) => events.reduce(profileReducer, profileStart(write));

describe('the company page', () => {
  it.each([
    [{}, 'form'],
    [{ autoEnrich: true }, 'ai'],
    [{ lastRun: true }, 'ai'],
    [{ aiPrompt: 'Fill in what they do' }, 'ai'],
  ] as const)('opens the editor for %j on the %s pane, numbering every opening', (options, pane) => {
    const s = run([{ type: 'openEditor', options: {} }, { type: 'close', dialog: 'editor' }, { type: 'openEditor', options }]);
    expect(s.editor).toMatchObject({ ...options, pane, opening: 2 });
  });

  it('opens the writer at once for a person named in the address', () => {
    expect(run([], 'p-1').compose).toEqual({ personId: 'p-1' });
    expect(run([{ type: 'openCompose', personId: null }, { type: 'close', dialog: 'compose' }]).compose).toBeNull();
  });
});

describe('the line under the company header', () => {
  const text = (e: unknown) => (e === 'conflict' ? null : String(e));
  it.each([
    ['nothing run yet', [], null],
    ['the failure of the one action run', [{ startedAt: 1, error: 'Could not start reading the website. Try again.' }], 'Could not start reading the website. Try again.'],
    ['cleared by an action started later', [{ startedAt: 1, error: 'Could not start reading the website. Try again.' }, { startedAt: 2, error: null }], null],
    ['the later failure, whatever the order given', [{ startedAt: 3, error: 'Could not mark it reviewed. Try again.' }, { startedAt: 2, error: 'Offline.' }], 'Could not mark it reviewed. Try again.'],
    ['nothing for a start refused as already running', [{ startedAt: 1, error: 'conflict' }], null],
  ] as [string, { startedAt: number; error: unknown }[], string | null][])('%s', (_name, runs, shown) => {
    expect(actionErrorText(runs, text)).toBe(shown);
  });
});
