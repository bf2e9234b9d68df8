import { describe, expect, it } from 'vitest';
import { addressList, parseMailto, percentDecode } from './mailto';

describe('mailto links', () => {
  it('reads recipients, subject and body, first value winning', () => {
    expect(parseMailto(' MAILTO://ann@x.test?cc=bob@y.test&Subject=Hi%20there&subject=Second&body=Line%0D%0Atwo&bcc=ANN@x.test ')).toEqual({
      to: ['ann@x.test'], cc: ['bob@y.test'], bcc: [], subject: 'Hi there', body: 'Line\ntwo',
    });
    expect(parseMailto('https://x.test')).toBeNull();
    expect(parseMailto(undefined)).toBeNull();
  });

  it('joins subject lines and keeps "+" as written', () => {
    expect(parseMailto('mailto:?subject=a%0A%20%20b+c')?.subject).toBe('a b+c');
  });

  it('decodes percent escapes as UTF-8 and leaves stray ones', () => {
    expect(percentDecode('%C3%A9t%C3%A9 100%')).toBe('été 100%');
    expect(percentDecode('%FF')).toBe('\uFFFD');
  });

  it('splits address lists outside quotes and brackets', () => {
    expect(addressList('"Doe, Ann" <ann@x.test>; bob@y.test, Carol carol@z.test,,')).toEqual(['ann@x.test', 'bob@y.test', 'carol@z.test']);
  });
});
