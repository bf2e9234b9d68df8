// The texts of the service's safety verdicts: flagged links, PDF link checks
// and file verdicts.
import { renderEngineText, translate, translateOrNull } from '../catalog/catalog';
import type { Attachment, FileVerdict, FlaggedLink, PdfCheck } from '../bridge/types';

export type { Attachment, FileVerdict, FlaggedLink, PdfCheck };

function partialLine(c: PdfCheck): string {
  return (c.pagesRead ?? 0) < (c.pages ?? 0) ? translate('safety.file.partial', { read: c.pagesRead ?? 0, pages: c.pages ?? 0 }) : '';
}

export function describePdfCheck(c: PdfCheck | null | undefined): string {
  if (!c) return '';
  if (c.state === 'unchecked') {
    const reason = translateOrNull(`safety.file.reason.${c.reason || 'failed'}`) ?? translate('safety.file.reason.failed');
    return `${translate('safety.file.unchecked')} ${reason}`;
  }
  if (c.state === 'partial') return partialLine(c);
  if (c.flagged) {
    const reasons: string[] = [];
    if (c.fullPageLink) reasons.push(translate('safety.file.fullPage'));
    else if (c.pictureWithLink) reasons.push(translate('safety.file.picture'));
    const first = c.hosts?.[0];
    if (first) reasons.push(translate(first === c.ipHost ? 'safety.file.opensIp' : 'safety.file.opens', { host: first }));
    if (c.ipHost && c.ipHost !== first) reasons.push(translate('safety.file.alsoIp', { host: c.ipHost }));
    for (const kind of new Set(c.activeContent ?? [])) {
      const text = translateOrNull(`safety.file.active.${kind}`) ?? translate('safety.file.active.other');
      if (!reasons.includes(text)) reasons.push(text);
    }
    return reasons.join(' ');
  }
  if (c.state === 'links') {
    const hosts = c.hosts ?? [];
    const named = hosts.length > 2 ? translate('safety.file.andMore', { hosts: hosts.slice(0, 2).join(', '), count: hosts.length - 2 }) : hosts.join(', ');
    const count = c.linkCount ?? hosts.length;
    const line = count === 1 ? translate('safety.file.links.one', { hosts: named }) : translate('safety.file.links.many', { count, hosts: named });
    const partial = partialLine(c);
    return partial ? `${line} ${partial}` : line;
  }
  return '';
}

export function attachmentFlagged(a: Attachment): boolean {
  return Boolean(a.safety?.flagged || a.file?.flagged);
}

export function attachmentReasons(a: Attachment): string[] {
  const reasons: string[] = [];
  if (a.file?.flagged) reasons.push(...(a.file.sentences ?? []).map(renderEngineText));
  if (a.safety?.flagged) reasons.push(describePdfCheck(a.safety));
  return reasons.filter(Boolean);
}

// A capped link's key is the key of its cut address, whose last characters
// may differ from the whole address's key (the cut can fall inside an escape
// or a dot segment): those are left out of the prefix the click must start with.
const cutKeyTail = 8;

export function matchFlaggedLink(address: string, links: FlaggedLink[]): FlaggedLink | null {
  const clicked = address.trim();
  let normal = clicked;
  try {
    normal = new URL(clicked).href;
  } catch {
    // not an absolute address: compare the text as it is
  }
  for (const l of links) {
    if (clicked === l.href || clicked === l.key || normal === l.key) return l;
    if (l.capped && (clicked.startsWith(l.href) || normal.startsWith(l.key.slice(0, -cutKeyTail)))) return l;
  }
  return null;
}

export function shortTarget(target: string): string {
  return target.length > 48 ? `…${target.slice(-47)}` : target;
}

export function openableLink(href: string): boolean {
  return /^(https?|mailto|tel):/i.test(href);
}

export function viewableImage(src: string, remoteAllowed: boolean, devOrigin: string | null): boolean {
  if (/^data:image\/(png|jpeg|jpg|gif|webp|bmp|avif);/i.test(src)) return true;
  if (src.startsWith('ov-part:') || src.startsWith('http://ov-part.localhost/') || src.startsWith('https://ov-part.localhost/')) return true;
  if (devOrigin && src.startsWith(`${devOrigin}/part/`)) return true;
  return remoteAllowed && /^https?:\/\//i.test(src);
}
