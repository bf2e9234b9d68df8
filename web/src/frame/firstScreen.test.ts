import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFirstScreenSignal, screenShown } from './firstScreen';

// Paint timing as WebKit offers it: observers are handed the paint entries recorded so far, then each new one.
class FakePaintObserver {
  static supportedEntryTypes = ['paint'];
  static observers: FakePaintObserver[] = [];
  static paint(name: string) {
    for (const o of FakePaintObserver.observers) o.callback({ getEntriesByName: (n: string) => (n === name ? [{ name }] : []) });
  }
  constructor(readonly callback: (list: { getEntriesByName(name: string): unknown[] }) => void) {}
  observe() {
    FakePaintObserver.observers.push(this);
  }
  disconnect() {
    FakePaintObserver.observers = FakePaintObserver.observers.filter((o) => o !== this);
  }
}

const tick = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => vi.unstubAllGlobals());

describe('the first screen signal', () => {
  it('settles only after a screen, its frame, the first contentful paint and one frame more, and stays settled', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('PerformanceObserver', FakePaintObserver);
    const target = {} as Window;
    installFirstScreenSignal(target);
    let settled = false;
    void target.__ovFirstScreen!.then(() => (settled = true));
    await tick();
    expect(settled, 'before any screen').toBe(false);
    screenShown();
    await tick();
    expect(settled, 'before the frame').toBe(false);
    frames.shift()!(0);
    await tick();
    expect(frames, 'no frame asked for while the paint is awaited').toHaveLength(0);
    FakePaintObserver.paint('first-paint');
    await tick();
    expect(frames, 'a paint that is not contentful').toHaveLength(0);
    FakePaintObserver.paint('first-contentful-paint');
    await tick();
    expect(settled, 'after the contentful paint, before the frame after it').toBe(false);
    expect(FakePaintObserver.observers, 'the observer let go').toHaveLength(0);
    frames.shift()!(0);
    await tick();
    expect(settled, 'after the frame after it').toBe(true);
    // A later screen (sign-in after the tour) asks for no further frame.
    screenShown();
    expect(frames).toHaveLength(0);
  });
});
