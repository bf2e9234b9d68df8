import { describe, expect, it } from 'vitest';
import {
  parseSocialProfile,
  socialNetwork,
  socialNetworkName,
  socialNetworks,
  socialProfileFromHandle,
  socialProfileKey,
} from './socialProfiles';

type Row = [string, string | null, string | null, (string | null)?];

describe('parseSocialProfile: accepted paths per network', () => {
  // [typed address, canonical address, handle, expected network]
  it.each<Row>([
    ['https://www.linkedin.com/company/Acme-Labs/about', 'https://www.linkedin.com/company/acme-labs', 'acme-labs'],
    ['linkedin.com/SCHOOL/mit', 'https://www.linkedin.com/school/mit', 'mit'],
    ['de.linkedin.com/showcase/münchen', 'https://www.linkedin.com/showcase/m%C3%BCnchen', 'münchen'],
    ['https://twitter.com/Acme_HQ', 'https://x.com/Acme_HQ', '@Acme_HQ'],
    ['https://m.facebook.com/profile.php?id=100064', 'https://www.facebook.com/profile.php?id=100064', null],
    ['fb.com/pages/Acme/123456789', 'https://www.facebook.com/pages/Acme/123456789', 'Acme'],
    ['https://www.facebook.com/acme.shop/', 'https://www.facebook.com/acme.shop', 'acme.shop'],
    ['instagram.com/acme.co/tagged', 'https://www.instagram.com/acme.co', '@acme.co'],
    ['https://youtube.com/@Acme-TV/videos', 'https://www.youtube.com/@Acme-TV', '@Acme-TV'],
    ['youtube.com/channel/UCabcdefghij12', 'https://www.youtube.com/channel/UCabcdefghij12', null],
    ['youtube.com/user/acmetv', 'https://www.youtube.com/user/acmetv', 'acmetv'],
    ['https://www.tiktok.com/@acme.shop', 'https://www.tiktok.com/@acme.shop', '@acme.shop'],
    ['https://github.com/orgs/acme-labs/people', 'https://github.com/acme-labs', 'acme-labs'],
    ['https://www.xing.com/companies/AcmeGmbH', 'https://www.xing.com/pages/acmegmbh', 'acmegmbh'],
    ['pinterest.co.uk/acme_home/boards', 'https://www.pinterest.com/acme_home', 'acme_home'],
    ['https://threads.net/@acme', 'https://www.threads.com/@acme', '@acme'],
    ['https://mastodon.social/@acme', 'https://mastodon.social/@acme', '@acme@mastodon.social'],
    ['bsky.app/profile/Acme.com', 'https://bsky.app/profile/acme.com', '@acme.com'],
    ['bsky.app/profile/did:plc:abcdefghij', 'https://bsky.app/profile/did:plc:abcdefghij', '@did:plc:abcdefghij'],
    ['wa.me/message/ABCD1234', 'https://wa.me/message/ABCD1234', null],
    ['wa.me/1234567', 'https://wa.me/1234567', '+1234567'],
    ['https://api.whatsapp.com/send?phone=+1%20(555)%20123-4567', 'https://wa.me/15551234567', '+15551234567'],
    ['https://telegram.me/s/acme_news', 'https://t.me/acme_news', '@acme_news'],
    ['//www.x.com/acme', 'https://x.com/acme', '@acme'],
    ['@acme', 'https://x.com/acme', '@acme', 'x'],
    ['acme-labs', 'https://www.linkedin.com/company/acme-labs', 'acme-labs', 'linkedin'],
    ['@acme', 'https://www.youtube.com/@acme', '@acme', 'youtube'],
    ['https://social.example/@acme', 'https://social.example/@acme', '@acme@social.example', 'mastodon'],
  ])('%s', (text, url, handle, network) => {
    const p = parseSocialProfile(text, { network: network ?? undefined });
    expect(p).not.toBeNull();
    expect([p!.url, p!.handle]).toEqual([url, handle]);
  });
});

describe('parseSocialProfile: refused', () => {
  it.each<[unknown, string?]>([
    [42],
    ['   '],
    ['https://x.com/a b'],
    [`https://x.com/${'a'.repeat(2050)}`],
    ['ftp://x.com/acme'],
    ['javascript:alert(1)'],
    ['https://x.com:8443/acme'],
    ['https://user@x.com/acme'],
    ['https://a:b@x.com/acme'],
    ['https://www.linkedin.com/in/jane-doe'],
    ['https://x.com/home'],
    ['https://x.com/acme/status/123'],
    ['https://x.com/a_name_too_long_16'],
    ['https://facebook.com/sharer.php'],
    ['https://facebook.com/profile.php?id=1234'],
    ['https://facebook.com/pages/Acme'],
    ['https://instagram.com/p/abc'],
    ['https://instagram.com/acme/reel'],
    ['https://youtube.com/watch?v=abc'],
    ['https://youtube.com/channel/XYabcdefghij12'],
    ['https://tiktok.com/@a'],
    ['https://tiktok.com/@acme/video/1'],
    ['https://github.com/acme/repo'],
    ['https://github.com/features'],
    ['https://xing.com/profile/jane'],
    ['https://pinterest.com/acme/pin'],
    ['https://pinterest.com/pin/123'],
    ['https://threads.net/acme'],
    ['https://mastodon.social/@acme/1234'],
    ['https://bsky.app/profile/did:plc:abcdefghi'],
    ['https://bsky.app/profile/acme.com/post/1'],
    ['https://wa.me/123456'],
    ['https://wa.me/message/abcd1234'],
    ['https://whatsapp.com/send?phone=123'],
    ['https://t.me/joinchat'],
    ['https://t.me/abc'],
    ['https://t.me/acme_news/42'],
    ['https://social.example/@acme'],
    ['https://example.com/acme'],
    ['https://x.com/acme', 'instagram'],
    ['acme', 'mastodon'],
  ])('%s (%s)', (text, network) => {
    expect(parseSocialProfile(text, { network })).toBeNull();
  });

  it('accepts any Mastodon server only when asked', () => {
    expect(parseSocialProfile('https://social.example/@acme', { anyMastodonHost: true })?.network).toBe('mastodon');
  });
});

describe('networks, handles and keys', () => {
  it('has fourteen networks; an unknown key looks up LinkedIn and names itself', () => {
    expect(socialNetworks).toHaveLength(14);
    expect(socialNetwork('myspace').key).toBe('linkedin');
    expect([socialNetworkName('github'), socialNetworkName('myspace')]).toEqual(['GitHub', 'myspace']);
  });

  it.each([
    ['threads', '@acme', 'https://www.threads.com/@acme'],
    ['facebook', 'acme', 'https://www.facebook.com/acme'],
    ['bluesky', 'acme.com', null],
    ['x', '@', null],
  ])('from handle %s %s', (network, handle, url) => {
    expect(socialProfileFromHandle(network, handle)?.url ?? null).toBe(url);
  });

  it('compares rows by their canonical address, else the lower-cased text without trailing slashes', () => {
    expect(socialProfileKey('https://twitter.com/Acme/', 'x')).toBe('https://x.com/acme');
    expect(socialProfileKey('mobile.twitter.com/acme')).toBe(socialProfileKey('@ACME', 'x'));
    expect(socialProfileKey('HTTPS://Example.com/Team//')).toBe('https://example.com/team');
  });
});
