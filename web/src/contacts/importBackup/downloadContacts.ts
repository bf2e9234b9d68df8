// The contacts backup download, shared by the backup page and the people
// list's Export: the service's file, saved through the system save dialog.
import { ApiError, contactsApi, handleSessionRevoked } from '../../workspace';
import { saveBlob } from '../../shared/download';
import { downloadName } from './contactsFiles';

/** The bytes handed on; the answer is the file name. Failures are worded for the page. */
export async function downloadContacts(format: 'csv' | 'vcf', audience: string | null): Promise<string> {
  let file: { blob: Blob; name: string | null };
  try {
    file = await contactsApi.exportFile(format, audience);
  } catch (e) {
    if (!(e instanceof ApiError)) throw e;
    if (handleSessionRevoked(e.status, e.body)) throw new Error('Your session has ended. Sign in again to download.', { cause: e });
    const body = e.body && typeof e.body === 'object' ? (e.body as { message?: unknown }) : null;
    throw new Error(typeof body?.message === 'string' && body.message ? body.message : `Could not download your contacts (${e.status}). Try again in a moment.`, { cause: e });
  }
  const name = downloadName(file.name, format, new Date());
  saveBlob(file.blob, name);
  return name;
}
