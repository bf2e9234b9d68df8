import { describe, expect, it } from 'vitest';
import { companyBridgeTexts, probeCompanyBridge, type CompanyBridgeStatus, type ProbeClient } from './companyBridge';

function client(over: Partial<ProbeClient> & { version?: number } = {}): ProbeClient & { pairedFlag: boolean | null } {
  const c = {
    pairedFlag: null as boolean | null,
    setPaired(p: boolean) { c.pairedFlag = p; },
    ping: async () => ({ paired: true }),
    pair: async () => ({}),
    providers: async () => ({ bridge: { version: over.version ?? 14, machine: 'laptop' }, providers: [] }),
    ...over,
  };
  return c;
}
const fails = (e: unknown) => async () => { throw e; };

describe('the Company AI bridge probe', () => {
  it('pairs a bridge that has not met the page and goes online', async () => {
    const steps: CompanyBridgeStatus['state'][] = [];
    const c = client({ ping: async () => ({ paired: false }) });
    const s = await probeCompanyBridge(false, c, (x) => steps.push(x.state));
    expect(steps).toEqual(['probing', 'pairing']);
    expect(s).toMatchObject({ state: 'online', machine: 'laptop', version: 14 });
    expect(c.pairedFlag).toBe(true);
  });
  it.each([
    [5, { state: 'offline', reason: companyBridgeTexts.old }],
    [6, { state: 'online' }],
    [8, { state: 'online' }],
  ])('a bridge at version %i', async (version, expected) => {
    expect(await probeCompanyBridge(true, client({ version }))).toMatchObject(expected);
  });
  it('forgets the pairing when the terminal says no', async () => {
    const c = client({ ping: async () => ({ paired: false }), pair: fails(Object.assign(new Error('no'), { code: 'denied' })) });
    expect(await probeCompanyBridge(true, c)).toEqual({ state: 'offline', reason: companyBridgeTexts.denied, denied: true });
    expect(c.pairedFlag).toBe(false);
  });
  it.each([
    [false, new DOMException('t', 'AbortError'), companyBridgeTexts.notRunning],
    [true, new DOMException('t', 'AbortError'), companyBridgeTexts.noAnswer],
    [true, new TypeError('Failed to fetch'), companyBridgeTexts.nobody],
    [false, new TypeError('Failed to fetch'), companyBridgeTexts.notRunning],
    [true, new Error('Bridge broke'), 'Bridge broke'],
  ])('pressed=%s, failing with %s', async (pressed, error, reason) => {
    expect(await probeCompanyBridge(pressed, client({ ping: fails(error) }))).toEqual({ state: 'offline', reason });
  });
});
