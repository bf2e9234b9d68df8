// The Files list's rows and pages (`filesList`) and a file read as a table (`filesTable`).
import type { FileVerdict } from './types';

export interface FileRow {
  id: string;
  filename: string;
  contentType: string;
  sizeBytes: number;
  kind: string;
  direction: 'sent' | 'received' | string;
  counterpart: { address: string; name: string | null };
  occurredAt: string;
  message: { id: string; subject: string; folder: string; mailboxId: string | null };
  /** The explained safety verdict; only files that came in carry one. */
  file?: FileVerdict | null;
}

export interface FilesPage {
  data: FileRow[];
  page: { cursor: string | null; hasMore: boolean };
  attachable: boolean;
}

export interface FilesListOptions {
  kind: string;
  q?: string;
  cursor: string | null;
  limit: number;
}

export interface TableSheet {
  name: string;
  rows: string[][];
  truncated: boolean;
}

export interface FileTable {
  sheets: TableSheet[];
  moreSheets: boolean;
}

/** A Files entry picked for a draft. */
export interface PickedFile {
  id: string;
  filename: string;
  contentType: string;
  sizeBytes: number;
}
