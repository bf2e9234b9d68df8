import { afterEach, describe, expect, it } from 'vitest';
import { leftWrites } from './leftWrites';
import { reportedElsewhere, WriteTrack, type LeftBehind } from './writeTrack';

afterEach(() => leftWrites.setState({ notices: [], drafts: {} }));

/** A write whose answer the case gives when it wants. */
function held() {
  let answer!: (v: string) => void;
  let fail!: (e: Error) => void;
  const done = new Promise<string>((res, rej) => { answer = res; fail = rej; });
  return { done, answer, fail };
}
const states = () => leftWrites.getState().notices.map((n) => [n.what, n.state, n.message]);
const settle = () => new Promise((r) => setTimeout(r));
const named: LeftBehind<string> = (v) => ({ what: `the role ${v}`, back: '/contacts/people' });

describe('a write on its way', () => {
  it('is joined by a second call, and started afresh once it settled', async () => {
    const track = new WriteTrack<string, string>(() => named, () => 'Not saved.');
    const first = held();
    let sent = 0;
    const send = () => { sent++; return first.done; };
    const a = track.start('CTO', send);
    expect(track.inFlight()).toBe(true);
    expect(track.start('CEO', send)).toBe(a);
    first.answer('ok');
    await settle();
    expect(track.inFlight()).toBe(false);
    track.start('CEO', () => { sent++; return Promise.resolve('ok'); });
    expect(sent).toBe(2);
  });

  // The ways a form lets go of a write (its component gone, its view hidden, a reset or Cancel)
  // all come to `leave`: from then on the write's ending is told in the notices, whatever it is.
  it.each([
    ['fails', (h: ReturnType<typeof held>) => h.fail(new Error('The store is down.')), [['the role CTO', 'failed', 'The store is down.']]],
    ['fails without a message', (h: ReturnType<typeof held>) => h.fail(new Error('')), [['the role CTO', 'failed', 'Not saved.']]],
    ['is saved', (h: ReturnType<typeof held>) => h.answer('ok'), [['the role CTO', 'saved', null]]],
  ])('is told in the notices once left, when it %s', async (_, end, told) => {
    const track = new WriteTrack<string, string>(() => named, () => 'Not saved.');
    const h = held();
    track.start('CTO', () => h.done).catch(() => {});
    track.leave();
    expect(states()).toEqual([['the role CTO', 'saving', null]]);
    // Left, it no longer holds back a new write of the form.
    expect(track.inFlight()).toBe(false);
    end(h);
    await settle();
    expect(states()).toEqual(told);
  });

  it('tells nothing when it was not left, was left after it settled, or is reported elsewhere', async () => {
    const track = new WriteTrack<string, string>(() => named, () => 'Not saved.');
    const h = held();
    track.start('CTO', () => h.done).catch(() => {});
    h.fail(new Error('Down.'));
    await settle();
    track.leave();
    const elsewhere = new WriteTrack<string, string>(() => reportedElsewhere('its page reads it again'), () => 'Not saved.');
    const e = held();
    elsewhere.start('CTO', () => e.done).catch(() => {});
    elsewhere.leave();
    e.fail(new Error('Down.'));
    await settle();
    expect(states()).toEqual([]);
  });

  it('is left once, however many times its form lets go of it', async () => {
    const track = new WriteTrack<string, string>(() => named, () => 'Not saved.');
    const h = held();
    track.start('CTO', () => h.done).catch(() => {});
    track.leave();
    track.leave();
    h.fail(new Error('Down.'));
    await settle();
    expect(states()).toEqual([['the role CTO', 'failed', 'Down.']]);
  });
});
