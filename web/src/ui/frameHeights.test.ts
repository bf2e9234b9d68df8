import { beforeEach, describe, expect, it } from 'vitest';
import { defaultFrameHeight, forgetHeights, mostRemembered, rememberHeight, rememberedHeight } from './frameHeights';

describe('the message frame heights', () => {
  beforeEach(() => forgetHeights());

  it('starts a body at its last report, and an unknown or unkeyed one at the default', () => {
    rememberHeight('m1|false', 480);
    rememberHeight('m1|false', 512);
    rememberHeight(undefined, 300);
    expect(rememberedHeight('m1|false')).toBe(512);
    expect(rememberedHeight('m1|true')).toBe(defaultFrameHeight);
    expect(rememberedHeight(undefined)).toBe(defaultFrameHeight);
  });

  it('drops the body reported longest ago once full, not one reported again since', () => {
    for (let i = 0; i < mostRemembered; i++) rememberHeight(`m${i}`, 100 + i);
    rememberHeight('m0', 90);
    rememberHeight('new', 700);
    expect(rememberedHeight('m0')).toBe(90);
    expect(rememberedHeight('m1')).toBe(defaultFrameHeight);
    expect(rememberedHeight('m2')).toBe(102);
    expect(rememberedHeight('new')).toBe(700);
  });
});
