// What an attachment's menu offers and how its outcomes read: an image to
// preview, a file the system may open, text shown in place, and the words for
// a file no application opens.
import { translate } from '../catalog/catalog';
import { baseContentType, fileExtension, isOpenableName } from '../shared/fileKinds';

export type AttachmentChoice = 'open' | 'reveal' | 'download' | 'share';

const previewImageTypes = new Set(['image/png', 'image/jpeg', 'image/jpg', 'image/gif', 'image/webp']);
const textTypes = new Set(['application/json', 'application/xml']);
const textExtensions = new Set(['txt', 'md', 'markdown', 'csv', 'tsv', 'json', 'log', 'xml', 'yaml', 'yml', 'ini', 'conf', 'ics', 'vcf', 'eml', 'html', 'htm', 'svg', 'rtf']);

export interface AttachmentKinds { image: boolean; openable: boolean; textLike: boolean }

export function attachmentKinds(a: { filename: string; contentType: string }): AttachmentKinds {
  // Only the parameters go before the check: "image/png; name=x" is still a picture.
  const type = baseContentType(a.contentType);
  return {
    image: previewImageTypes.has(type),
    openable: isOpenableName(a.filename),
    textLike: type.startsWith('text/') || textTypes.has(type) || textExtensions.has(fileExtension(a.filename)),
  };
}

/** The menu's items, in order. */
export function menuChoices(kinds: AttachmentKinds, canShare: boolean): AttachmentChoice[] {
  const first: AttachmentChoice = kinds.image || kinds.openable || kinds.textLike ? 'open' : 'reveal';
  return canShare ? [first, 'download', 'share'] : [first, 'download'];
}

/** The flash after opening failed; a leading "!" marks it an error. */
export function openFailureText(name: string, reason: string): string {
  return /no application|not found|no app/i.test(reason)
    ? `!${translate('attachment.noApp', { name })}`
    : `!${translate('attachment.openFailed', { name, reason })}`;
}

const askFileTitles: Record<AttachmentChoice, string> = {
  open: 'safety.ask.file.open', download: 'safety.ask.file.download', reveal: 'safety.ask.file.reveal', share: 'safety.ask.file.share',
};
const askPdfTitles: Record<AttachmentChoice, string> = {
  open: 'safety.ask.open', download: 'safety.ask.download', reveal: 'safety.ask.open', share: 'safety.ask.share',
};
const goLabels: Record<AttachmentChoice, string> = {
  open: 'safety.ask.openAnyway', download: 'safety.ask.downloadAnyway', reveal: 'settings.showInFolder', share: 'safety.ask.shareAnyway',
};

export const askTitle = (choice: AttachmentChoice, fileFlagged: boolean) => translate((fileFlagged ? askFileTitles : askPdfTitles)[choice]);
export const askGoLabel = (choice: AttachmentChoice) => translate(goLabels[choice]);
