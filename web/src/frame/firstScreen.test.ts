import { describe, expect, it, vi } from 'vitest';
import { installFirstScreenSignal, screenShown } from './firstScreen';

describe('the first screen signal', () => {
  it('settles only once a screen was shown and the frame after its first was painted, and stays settled', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    const target = {} as Window;
    installFirstScreenSignal(target);
    let settled = false;
    void target.__ovFirstScreen!.then(() => (settled = true));
    await new Promise((r) => setTimeout(r, 0));
    expect(settled, 'before any screen').toBe(false);
    screenShown();
    await new Promise((r) => setTimeout(r, 0));
    expect(settled, 'before the frame').toBe(false);
    frames.shift()!(0);
    await new Promise((r) => setTimeout(r, 0));
    expect(settled, 'after the first frame, which WebKitGTK has not yet shown').toBe(false);
    frames.shift()!(0);
    await new Promise((r) => setTimeout(r, 0));
    expect(settled, 'after the frame after it').toBe(true);
    // A later screen (sign-in after the tour) asks for no further frame.
    screenShown();
    expect(frames).toHaveLength(0);
    vi.unstubAllGlobals();
  });
});
