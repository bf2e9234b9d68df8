import { describe, expect, it } from 'vitest';
import { profileReducer, profileStart, type ProfileEvent } from './companyPageFlow';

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

  it('runs each header action once at a time; a new one clears the last one’s error', () => {
    const failed = run([{ type: 'start', action: 'enriching' }, { type: 'ended', action: 'enriching', error: 'Could not start reading the website. Try again.' }]);
    expect(failed).toMatchObject({ enriching: false, actionError: 'Could not start reading the website. Try again.' });
    const reviewing = profileReducer(failed, { type: 'start', action: 'reviewing' });
    expect(reviewing).toMatchObject({ reviewing: true, actionError: null });
    expect(profileReducer(reviewing, { type: 'start', action: 'reviewing' })).toBe(reviewing);
  });
});
