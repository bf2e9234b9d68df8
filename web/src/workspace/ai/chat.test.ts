import { describe, expect, it } from 'vitest';
import { answerMeta, applyAssistEvent, automaticSelection, characterCount, chatHistory, failureText, type ChatTurnRecord, type LiveProgress } from './chat';

const server = [
  { id: 'claude', label: 'Claude', installed: false, defaultModel: 'a', models: [] },
  { id: 'codex', label: 'Codex', installed: true, defaultModel: '', models: [{ id: 'gpt', label: 'GPT', note: '' }] },
];
const online = { state: 'online' as const, machine: 'm', version: 14, providers: [{ id: 'claude', installed: true, defaultModel: 'sonnet', models: [] }] };

describe('chat logic', () => {
  it('sends the last 20 turns that are not errors', () => {
    const turns: ChatTurnRecord[] = Array.from({ length: 25 }, (_, i) => ({ role: i === 10 || i === 20 ? 'error' : i % 2 ? 'assistant' : 'user', text: `t${i}` }));
    const h = chatHistory(turns);
    expect(h).toHaveLength(20);
    expect(h[0].text).toBe('t3');
    expect(h.some((t) => t.role === 'error')).toBe(false);
  });

  it('builds the live steps from the stream events', () => {
    const events = [
      { type: 'status', text: 'Reading' },
      { type: 'thinking', tokens: 10 },
      { type: 'thinking', tokens: 180 },
      { type: 'tool', id: 't1', name: 'read', input: { a: 1 } },
      { type: 'tool', name: 'fetch' },
      { type: 'tool_end', id: 't1', ok: false },
      { type: 'progress', chars: 1530 },
      { type: 'log', text: 'note' },
      { type: 'other' },
    ];
    const end = events.reduce<LiveProgress>(applyAssistEvent, { steps: [], chars: 0 });
    expect(end.steps.map((s) => [s.kind, s.text, s.ok])).toEqual([
      ['status', 'Reading', undefined],
      ['thinking', 'Thinking · ~180 tokens', undefined],
      ['tool', 'read', false],
      ['tool', 'fetch', undefined],
      ['log', 'note', undefined],
    ]);
    expect(end.steps[2].detail).toBe('{"a":1}');
    expect(characterCount(end.chars)).toBe('1.5k');
    expect(characterCount(999)).toBe('999');
  });

  it('chooses an online bridge first, else the server, and nothing while a probe runs or the list is unknown', () => {
    expect(automaticSelection(server, online)).toEqual({ source: 'bridge', provider: 'claude', model: 'sonnet' });
    expect(automaticSelection(server, { state: 'offline', reason: '' })).toEqual({ source: 'server', provider: 'codex', model: 'gpt' });
    expect(automaticSelection(server, { state: 'pairing' })).toBeNull();
    expect(automaticSelection(null, online)).toBeNull();
  });

  it('writes the meta line and the failure text', () => {
    expect(answerMeta({ model: 'sonnet', durationMs: 1234 }, 'Draft proposed', 'Claude', 'bridge')).toBe('Draft proposed · Claude sonnet · your computer · 1.2s');
    expect(failureText(new DOMException('x', 'AbortError'))).toBe('Stopped.');
    expect(failureText(new Error('Request cancelled'))).toBe('Stopped.');
    expect(failureText(new Error('Quota'))).toBe('Quota');
  });
});
