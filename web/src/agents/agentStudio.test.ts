import { beforeEach, describe, expect, it } from 'vitest';
import {
  agentStudioStatus,
  placementSender,
  readStudioStatus,
  resetAgentStudioForTests,
  startAgentStudio,
  studioRect,
  themeSender,
  type StudioShell,
} from './agentStudio';

function fakeShell(inShell = true) {
  const calls: [string, unknown][] = [];
  let emit: (payload: unknown) => void = () => {};
  let answerStatus: (value: unknown) => void = () => {};
  const shell: StudioShell = {
    inShell,
    invoke: (command, args) => {
      calls.push([command, args]);
      if (command === 'agent_studio_status') return new Promise((resolve) => (answerStatus = resolve));
      return Promise.resolve(null);
    },
    listen: (_name, callback) => {
      emit = callback;
      return Promise.resolve(() => {});
    },
  };
  return { shell, calls, emit: (p: unknown) => emit(p), answerStatus: (v: unknown) => answerStatus(v) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => resetAgentStudioForTests());

describe('the studio status', () => {
  it('reads only well-formed records', () => {
    expect(readStudioStatus({ state: 'open' })).toEqual({ state: 'open' });
    expect(readStudioStatus({ state: 'error', title: 'T', body: 'B', log: '', link: { url: 'https://x', label: 'L' } }))
      .toEqual({ state: 'error', title: 'T', body: 'B', link: { url: 'https://x', label: 'L' } });
    expect(readStudioStatus({ state: 'error', title: 'T' })).toBeNull();
    expect(readStudioStatus('open')).toBeNull();
  });

  it('starts once, follows the events, and ignores a late answer after an event', async () => {
    const f = fakeShell();
    startAgentStudio(f.shell);
    startAgentStudio(f.shell);
    expect(f.calls.map(([c]) => c)).toEqual(['agent_studio_status', 'agent_studio_start']);
    expect(agentStudioStatus.get()).toEqual({ state: 'starting' });
    f.emit({ state: 'error', title: 'Ruduv Ivevar could not start', body: 'b', log: 'l' });
    f.answerStatus({ state: 'open' });
    await flush();
    expect(agentStudioStatus.get()).toMatchObject({ state: 'error', log: 'l' });
    // Try again after an error starts afresh.
    agentStudioStatus.set({ state: 'idle' });
    startAgentStudio(f.shell);
    expect(agentStudioStatus.get()).toEqual({ state: 'starting' });
    expect(f.calls.filter(([c]) => c === 'agent_studio_start')).toHaveLength(2);
  });

  it('outside the shell goes back to idle without a command', () => {
    const f = fakeShell(false);
    startAgentStudio(f.shell);
    expect(agentStudioStatus.get()).toEqual({ state: 'idle' });
    expect(f.calls.map(([c]) => c)).toEqual(['agent_studio_status']);
  });
});

describe('placing and theming the view', () => {
  const pane = (width: number, height: number) => ({
    getBoundingClientRect: () => ({ left: 240, top: 48, width, height }) as DOMRectReadOnly,
  });

  it('hides the view for a dialog, a missing or a collapsed pane', () => {
    expect(studioRect(pane(800, 600), false)).toEqual({ x: 240, y: 48, width: 800, height: 600 });
    expect(studioRect(pane(800, 600), true)).toBeNull();
    expect(studioRect(null, false)).toBeNull();
    expect(studioRect(pane(1, 600), false)).toBeNull();
  });

  it('sends a box or a theme only when it changed', () => {
    const f = fakeShell();
    const place = placementSender(f.shell);
    place(null);
    place({ x: 1, y: 2, width: 3, height: 4 });
    place({ x: 1, y: 2, width: 3, height: 4 });
    place(null);
    const theme = themeSender(f.shell);
    theme(true);
    theme(true);
    theme(false);
    expect(f.calls).toEqual([
      ['agent_studio_place', { rect: null }],
      ['agent_studio_place', { rect: { x: 1, y: 2, width: 3, height: 4 } }],
      ['agent_studio_place', { rect: null }],
      ['agent_studio_theme', { dark: true }],
      ['agent_studio_theme', { dark: false }],
    ]);
  });
});
