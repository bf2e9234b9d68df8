// The social networks a company profile links to, and the parser that turns a typed or found address
// into one canonical profile address. Only an organisation's own page passes: never a post, a share
// link, a login page or (where the network tells them apart) a person's profile.

export type SocialNetworkKey =
  | 'linkedin'
  | 'x'
  | 'facebook'
  | 'instagram'
  | 'youtube'
  | 'tiktok'
  | 'github'
  | 'xing'
  | 'pinterest'
  | 'threads'
  | 'mastodon'
  | 'bluesky'
  | 'whatsapp'
  | 'telegram';

export interface SocialNetwork {
  key: SocialNetworkKey;
  name: string;
  hosts: readonly string[];
  /** Empty for Mastodon: a profile keeps its own server. */
  origin: string;
  example: string;
}

const pinterestCountries = [
  'co.uk', 'de', 'fr', 'es', 'it', 'ca', 'com.au', 'com.mx', 'jp', 'ch', 'at', 'nl', 'se', 'dk', 'pt', 'ie',
].map((tld) => `pinterest.${tld}`);

export const mastodonServers: readonly string[] = [
  'mastodon.social', 'mastodon.online', 'mstdn.social', 'mas.to', 'fosstodon.org', 'hachyderm.io',
  'infosec.exchange', 'mastodon.world', 'techhub.social', 'mastodon.cloud', 'universeodon.com',
  'mastodon.art', 'social.vivaldi.net', 'troet.cafe', 'chaos.social',
];

export const socialNetworks: readonly SocialNetwork[] = [
  { key: 'linkedin', name: 'LinkedIn', hosts: ['linkedin.com'], origin: 'https://www.linkedin.com', example: 'https://www.linkedin.com/company/acme' },
  { key: 'x', name: 'X', hosts: ['x.com', 'twitter.com'], origin: 'https://x.com', example: 'https://x.com/acme' },
  { key: 'facebook', name: 'Facebook', hosts: ['facebook.com', 'fb.com'], origin: 'https://www.facebook.com', example: 'https://www.facebook.com/acme' },
  { key: 'instagram', name: 'Instagram', hosts: ['instagram.com'], origin: 'https://www.instagram.com', example: 'https://www.instagram.com/acme' },
  { key: 'youtube', name: 'YouTube', hosts: ['youtube.com'], origin: 'https://www.youtube.com', example: 'https://www.youtube.com/@acme' },
  { key: 'tiktok', name: 'TikTok', hosts: ['tiktok.com'], origin: 'https://www.tiktok.com', example: 'https://www.tiktok.com/@acme' },
  { key: 'github', name: 'GitHub', hosts: ['github.com'], origin: 'https://github.com', example: 'https://github.com/acme' },
  { key: 'xing', name: 'XING', hosts: ['xing.com'], origin: 'https://www.xing.com', example: 'https://www.xing.com/pages/acme' },
  { key: 'pinterest', name: 'Pinterest', hosts: ['pinterest.com', ...pinterestCountries], origin: 'https://www.pinterest.com', example: 'https://www.pinterest.com/acme' },
  { key: 'threads', name: 'Threads', hosts: ['threads.net', 'threads.com'], origin: 'https://www.threads.com', example: 'https://www.threads.com/@acme' },
  { key: 'mastodon', name: 'Mastodon', hosts: mastodonServers, origin: '', example: 'https://mastodon.social/@acme' },
  { key: 'bluesky', name: 'Bluesky', hosts: ['bsky.app'], origin: 'https://bsky.app', example: 'https://bsky.app/profile/acme.com' },
  { key: 'whatsapp', name: 'WhatsApp', hosts: ['wa.me', 'whatsapp.com'], origin: 'https://wa.me', example: 'https://wa.me/15551234567' },
  { key: 'telegram', name: 'Telegram', hosts: ['t.me', 'telegram.me'], origin: 'https://t.me', example: 'https://t.me/acme' },
];

const byKey = new Map<string, SocialNetwork>(socialNetworks.map((n) => [n.key, n]));

export function socialNetwork(key: string): SocialNetwork {
  return byKey.get(key) ?? socialNetworks[0];
}

export function socialNetworkName(key: string): string {
  return byKey.get(key)?.name ?? key;
}

export interface SocialProfile {
  network: SocialNetworkKey;
  url: string;
  handle: string | null;
}

export interface ParseOptions {
  network?: string;
  anyMastodonHost?: boolean;
}

const reserved: Partial<Record<SocialNetworkKey, ReadonlySet<string>>> = {
  x: new Set('intent share home hashtag i search login signup explore settings messages notifications compose tos privacy about download widgets'.split(' ')),
  facebook: new Set(
    'sharer sharer.php share share.php dialog plugins tr login login.php groups events watch photo photo.php photos permalink.php story.php hashtag people help policies privacy marketplace gaming reel reels home.php l.php business ads legal'.split(' '),
  ),
  instagram: new Set('p explore accounts reel reels stories tv direct about legal developer'.split(' ')),
  github: new Set(
    'features pricing login join signup sponsors marketplace about topics explore settings site security enterprise collections trending apps contact customer-stories readme search notifications new team'.split(' '),
  ),
  pinterest: new Set('pin search ideas today explore business login settings _ categories'.split(' ')),
  telegram: new Set('share joinchat addstickers proxy iv socks login'.split(' ')),
};

const isReserved = (network: SocialNetworkKey, segment: string) => reserved[network]?.has(segment.toLowerCase()) ?? false;

const slugPattern = /^[\p{L}\p{N}][\p{L}\p{N}._~%-]{0,99}$/u;
const hostPrefixes = ['www.', 'm.', 'mobile.', 'web.', 'de.', 'fr.', 'it.', 'es.', 'ch.', 'uk.', 'at.'];
const bareHandle = /^@?[A-Za-z0-9._-]+$/;
const domainName = /^(?=.{1,253}$)(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z](?:[a-z0-9-]{0,61}[a-z0-9])?$/;

function decodeSegment(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

function networkForHost(host: string): SocialNetwork | null {
  for (const n of socialNetworks) {
    if (n.key === 'mastodon') continue;
    if (n.hosts.some((h) => host === h || host.endsWith(`.${h}`))) return n;
  }
  return null;
}

type Found = { path: string; handle: string | null } | null;

function pathFor(network: SocialNetworkKey, segs: string[], query: URLSearchParams, host: string): Found {
  const [first = '', second] = segs;
  switch (network) {
    case 'linkedin': {
      const kind = first.toLowerCase();
      if (!['company', 'school', 'showcase'].includes(kind) || !second || !slugPattern.test(second)) return null;
      const slug = second.toLowerCase();
      return { path: `/${kind}/${encodeURIComponent(slug)}`, handle: slug };
    }
    case 'x':
      if (segs.length !== 1 || !/^[A-Za-z0-9_]{1,15}$/.test(first) || isReserved('x', first)) return null;
      return { path: `/${first}`, handle: `@${first}` };
    case 'facebook': {
      if (first === 'profile.php') {
        const id = query.get('id') ?? '';
        return /^\d{5,20}$/.test(id) ? { path: `/profile.php?id=${id}`, handle: null } : null;
      }
      if (first === 'pages') {
        const id = segs[2] ?? '';
        if (!second || !slugPattern.test(second) || !/^\d{5,20}$/.test(id)) return null;
        return { path: `/pages/${encodeURIComponent(second)}/${id}`, handle: second };
      }
      if (!/^[A-Za-z0-9.-]{2,80}$/.test(first) || isReserved('facebook', first)) return null;
      return { path: `/${first}`, handle: first };
    }
    case 'instagram':
      if (!/^[A-Za-z0-9._]{1,30}$/.test(first) || isReserved('instagram', first)) return null;
      if (segs.length > 2 || (second !== undefined && second !== 'reels' && second !== 'tagged')) return null;
      return { path: `/${first}`, handle: `@${first}` };
    case 'youtube': {
      if (/^@[\p{L}\p{N}._-]{1,100}$/u.test(first)) return { path: `/@${encodeURIComponent(first.slice(1))}`, handle: first };
      if (first === 'channel') {
        return second && /^UC[A-Za-z0-9_-]{10,40}$/.test(second) ? { path: `/channel/${second}`, handle: null } : null;
      }
      if ((first === 'c' || first === 'user') && second && slugPattern.test(second)) {
        return { path: `/${first}/${encodeURIComponent(second)}`, handle: second };
      }
      return null;
    }
    case 'tiktok':
      return segs.length === 1 && /^@[A-Za-z0-9._]{2,24}$/.test(first) ? { path: `/${first}`, handle: first } : null;
    case 'github': {
      const at = first === 'orgs' ? 1 : 0;
      const name = segs[at] ?? '';
      const rest = segs.slice(at + 1);
      if (!/^[A-Za-z0-9][A-Za-z0-9-]{0,38}$/.test(name) || isReserved('github', name)) return null;
      if (rest.length > 0 && !/^(repositories|people)/.test(rest[0])) return null;
      return { path: `/${name}`, handle: name };
    }
    case 'xing': {
      if (!['pages', 'companies', 'company'].includes(first) || !second || !slugPattern.test(second)) return null;
      const slug = second.toLowerCase();
      return { path: `/pages/${encodeURIComponent(slug)}`, handle: slug };
    }
    case 'pinterest':
      if (!/^[A-Za-z0-9_]{3,30}$/.test(first) || isReserved('pinterest', first)) return null;
      if (segs.length > 2 || (second !== undefined && !['_created', '_saved', 'boards'].includes(second))) return null;
      return { path: `/${first}`, handle: first };
    case 'threads':
      return segs.length === 1 && /^@[A-Za-z0-9._]{1,30}$/.test(first) ? { path: `/${first}`, handle: first } : null;
    case 'mastodon':
      return segs.length === 1 && /^@[A-Za-z0-9_]{1,30}$/.test(first) ? { path: `/${first}`, handle: `${first}@${host}` } : null;
    case 'bluesky': {
      if (first !== 'profile' || segs.length !== 2) return null;
      const id = second!.toLowerCase();
      if (id.startsWith('did:plc:') ? !/^did:plc:[a-z0-9]{10,40}$/.test(id) : !domainName.test(id)) return null;
      return { path: `/profile/${id}`, handle: `@${id}` };
    }
    case 'whatsapp': {
      if (host === 'wa.me' || host.endsWith('.wa.me')) {
        if (first === 'message' && segs.length === 2 && /^[A-Z0-9]{8,20}$/.test(second!)) {
          return { path: `/message/${second}`, handle: null };
        }
        return segs.length === 1 && /^\d{7,15}$/.test(first) ? { path: `/${first}`, handle: `+${first}` } : null;
      }
      if (first !== 'send') return null;
      const digits = (query.get('phone') ?? '').replace(/\D/g, '');
      return /^\d{7,15}$/.test(digits) ? { path: `/${digits}`, handle: `+${digits}` } : null;
    }
    case 'telegram': {
      const at = first === 's' ? 1 : 0;
      const name = segs[at] ?? '';
      if (segs.length !== at + 1 || !/^[A-Za-z][A-Za-z0-9_]{4,31}$/.test(name) || isReserved('telegram', name)) return null;
      return { path: `/${name}`, handle: `@${name}` };
    }
  }
}

const hasPort = /^https?:\/\/[^/?#]*:[^/?#]*(?:[/?#]|$)/i;

export function parseSocialProfile(text: unknown, options: ParseOptions = {}): SocialProfile | null {
  if (typeof text !== 'string' || text.trim() === '' || text.length > 2048 || /\s/u.test(text)) return null;
  const expected = options.network && byKey.has(options.network) ? (options.network as SocialNetworkKey) : null;
  if (expected && bareHandle.test(text) && (text.startsWith('@') || !text.includes('.'))) {
    return socialProfileFromHandle(expected, text);
  }
  let address = text.startsWith('//') ? `https:${text}` : text;
  const scheme = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(address);
  if (scheme) {
    if (!/^https?$/i.test(scheme[1])) return null;
  } else {
    address = `https://${address}`;
  }
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.username || url.password || url.port || hasPort.test(address)) return null;

  let host = url.hostname.toLowerCase().replace(/\.$/, '');
  const prefix = hostPrefixes.find((p) => host.startsWith(p));
  if (prefix) host = host.slice(prefix.length);
  const segs = url.pathname.split('/').filter(Boolean).map(decodeSegment);

  let network: SocialNetwork | null = networkForHost(host);
  if (!network) {
    const mastodonPath = /^@[\w.]+$/.test(segs[0] ?? '');
    if (mastodonServers.includes(host) || ((options.anyMastodonHost || expected === 'mastodon') && mastodonPath)) {
      network = socialNetwork('mastodon');
    }
  }
  if (!network || (expected && network.key !== expected)) return null;

  const found = pathFor(network.key, segs, url.searchParams, host);
  if (!found) return null;
  const origin = network.key === 'mastodon' ? `https://${host}` : network.origin;
  const canonical = `${origin}${found.path}`;
  if (canonical.length > 300) return null;
  return { network: network.key, url: canonical, handle: found.handle };
}

export function socialProfileFromHandle(network: string, handle: string): SocialProfile | null {
  const h = handle.startsWith('@') ? handle.slice(1) : handle;
  if (h === '' || !byKey.has(network)) return null;
  const { origin } = socialNetwork(network);
  let address: string;
  switch (network) {
    case 'x':
    case 'instagram':
    case 'github':
    case 'telegram':
    case 'pinterest':
    case 'facebook':
      address = `${origin}/${h}`;
      break;
    case 'tiktok':
    case 'threads':
    case 'youtube':
      address = `${origin}/@${h}`;
      break;
    case 'linkedin':
      address = `${origin}/company/${h}`;
      break;
    default:
      return null;
  }
  return parseSocialProfile(address, { network });
}

/** Two rows with the same key are the same profile. */
export function socialProfileKey(address: string, network?: string): string {
  const parsed = parseSocialProfile(address, { network });
  return (parsed?.url ?? address).toLowerCase().replace(/\/+$/, '');
}
