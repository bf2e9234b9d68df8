// Page-wide handling of link clicks: web, mail and phone links go to the
// system's opener; site-relative links go to the Contacts tab's router; in the
// shell a download link to a Blob made here is saved through the save dialog.
import { inShell } from '../bridge/shell';
import { engineApi, openExternal, webLink } from '../bridge/engineApi';

const blobs = new Map<string, Blob>();
let installed = false;

export type WorkspaceRouter = (href: string) => void;
let router: WorkspaceRouter = (href) => {
  void webLink(href).then(openExternal);
};

/** The Contacts tab installs its router here when it is built. */
export function setWorkspaceRouter(next: WorkspaceRouter) {
  router = next;
}

async function blobBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The shell asks where to save in its own dialog; the page only proposes the name.
async function saveBlob(blob: Blob, name: string) {
  await engineApi.saveBytes(name || 'download', await blobBase64(blob));
}

export function installLinkHandler(): void {
  if (installed) return;
  installed = true;
  const create = URL.createObjectURL.bind(URL);
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (object: Blob | MediaSource) => {
    const url = create(object);
    if (object instanceof Blob) blobs.set(url, object);
    return url;
  };
  URL.revokeObjectURL = (url: string) => {
    revoke(url);
    window.setTimeout(() => blobs.delete(url), 60_000);
  };

  document.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link) return;
    const href = link.getAttribute('href') ?? '';
    if (link.hasAttribute('download')) {
      if (!inShell) return;
      const blob = blobs.get(href);
      if (blob) {
        e.preventDefault();
        void saveBlob(blob, link.getAttribute('download') ?? '');
      } else if (href.startsWith('/')) {
        e.preventDefault();
        void webLink(href).then(openExternal);
      }
      return;
    }
    if (/^(https?|mailto|tel):/i.test(href)) {
      e.preventDefault();
      void openExternal(href);
    } else if (href.startsWith('/')) {
      e.preventDefault();
      router(href);
    }
  });
}
