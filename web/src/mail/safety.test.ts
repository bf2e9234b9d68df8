import { describe, expect, it } from 'vitest';
import { translate } from '../catalog/catalog';
import { describePdfCheck, matchFlaggedLink, openableLink, shortTarget, viewableImage } from './safety';
import { readFrameMessage } from '../ui/frameMessage';

describe('safety texts', () => {
  it('describes PDF checks by state', () => {
    expect(describePdfCheck({ state: 'partial', pagesRead: 10, pages: 10 })).toBe('');
    expect(describePdfCheck({ state: 'partial', pagesRead: 3, pages: 10 })).toBe(translate('safety.file.partial', { read: 3, pages: 10 }));
    expect(describePdfCheck({ state: 'unchecked', reason: 'weird' })).toBe(`${translate('safety.file.unchecked')} ${translate('safety.file.reason.failed')}`);
    expect(describePdfCheck({ state: 'links', flagged: true, hosts: ['1.2.3.4'], ipHost: '1.2.3.4', activeContent: ['javascript', 'javascript', 'odd'] })).toBe(
      [translate('safety.file.opensIp', { host: '1.2.3.4' }), translate('safety.file.active.javascript'), translate('safety.file.active.other')].join(' '),
    );
    expect(describePdfCheck({ state: 'links', hosts: ['a.test', 'b.test', 'c.test'], linkCount: 5 })).toBe(
      translate('safety.file.links.many', { count: 5, hosts: translate('safety.file.andMore', { hosts: 'a.test, b.test', count: 1 }) }),
    );
  });

  it('matches flagged links by address, key, or capped prefix', () => {
    const links = [{ shown: 'bank.test', target: 'evil.test', href: 'https://evil.test/x', key: 'https://evil.test/x' },
      { shown: 's', target: 't', href: 'https://long.test/abc', key: 'https://long.test/abcdefgh12345678', capped: true }];
    expect(matchFlaggedLink(' https://evil.test/x ', links)?.target).toBe('evil.test');
    expect(matchFlaggedLink('https://long.test/abcdefgh-and-more', links)?.target).toBe('t');
    expect(matchFlaggedLink('https://other.test/', links)).toBeNull();
  });

  it('opens only web, mail and phone links, and views only allowed pictures', () => {
    expect(openableLink('javascript:alert(1)')).toBe(false);
    expect(openableLink('TEL:+123')).toBe(true);
    expect(shortTarget('x'.repeat(60))).toBe(`…${'x'.repeat(47)}`);
    expect(viewableImage('data:image/png;base64,AA', false, null)).toBe(true);
    expect(viewableImage('data:image/svg+xml;base64,AA', false, null)).toBe(false);
    expect(viewableImage('https://pics.test/a.png', false, null)).toBe(false);
    expect(viewableImage('https://pics.test/a.png', true, null)).toBe(true);
  });

  it('reads only frame messages of the expected shape', () => {
    expect(readFrameMessage({ ov: 'ov-mail-body', kind: 'height', px: 12.5 })).toEqual({ kind: 'height', px: 12.5 });
    expect(readFrameMessage({ ov: 'ov-mail-body', kind: 'height', px: Infinity })).toBeNull();
    expect(readFrameMessage({ ov: 'other', kind: 'link', href: 'x' })).toBeNull();
    expect(readFrameMessage('text')).toBeNull();
  });
});
