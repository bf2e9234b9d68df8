import { describe, expect, it } from 'vitest';
import * as v from 'valibot';
import { companySchema, type Company } from '../../workspace';
import { companyLoadReducer, companyLoadStart, profileReducer, profileStart, type ProfileEvent } from './companyPageFlow';

const company: Company = v.parse(companySchema, { id: 'co-1', name: 'Northwind', domain: 'northwind.example' });
const run = (events: ProfileEvent[], write: string | null = null) => events.reduce(profileReducer, profileStart(write));

describe('the company page', () => {
  it('keeps the page shown while it reloads, and a failed load says whether the company is gone', () => {
    const ready = companyLoadReducer(companyLoadStart, { type: 'loaded', company });
    const reloading = companyLoadReducer(ready, { type: 'reload' });
    expect(reloading).toMatchObject({ phase: 'ready', company, reloads: 1 });
    expect(companyLoadReducer(reloading, { type: 'failed', notFound: true, message: 'Not found', cause: null })).toMatchObject({ phase: 'failed', reloads: 1, error: { notFound: true } });
  });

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
