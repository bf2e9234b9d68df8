// An anchor inside the tab: a plain left click moves the tab's router instead of the page.
import type { AnchorHTMLAttributes, MouseEvent } from 'react';
import { contactsRouter } from './contactsRouter';

export type LinkTarget = string | { pathname: string; query?: Record<string, string | number | undefined>; hash?: string };

export function linkHref(to: LinkTarget): string {
  if (typeof to === 'string') return to;
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(to.query ?? {})) if (v !== undefined) params.append(k, String(v));
  const query = params.toString();
  const hash = to.hash ? `#${to.hash.replace(/^#/, '')}` : '';
  return to.pathname + (query ? `?${query}` : '') + hash;
}

export function ContactsLink({ to, replace = false, onClick, ...rest }: { to: LinkTarget; replace?: boolean } & Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href'>) {
  const href = linkHref(to);
  const click = (e: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(e);
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey || e.altKey) return;
    e.preventDefault();
    contactsRouter.navigate(href, replace);
  };
  return <a {...rest} href={href} onClick={click} />;
}
