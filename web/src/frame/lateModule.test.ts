import { describe, expect, it, vi } from 'vitest';
import { lateModule } from './lateModule';

describe('lateModule', () => {
  it('imports once for every caller and keeps the module', async () => {
    const importer = vi.fn(() => Promise.resolve({ name: 'calendar' }));
    const m = lateModule(importer);
    expect(m.get()).toBeUndefined();
    const [a, b] = await Promise.all([m.load(), m.load()]);
    expect(a).toBe(b);
    expect(m.get()).toBe(a);
    expect(await m.load()).toBe(a);
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it('tries again after a failed import', async () => {
    const importer = vi.fn<() => Promise<string>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce('code');
    const m = lateModule(importer);
    await expect(m.load()).rejects.toThrow('offline');
    expect(m.get()).toBeUndefined();
    expect(await m.load()).toBe('code');
    expect(importer).toHaveBeenCalledTimes(2);
  });
});
