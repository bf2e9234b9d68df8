// Named wrappers of the engine's call-surface methods (through the command
// `mail`), of the shell's own commands, and of the window, dialog, opener and
// autostart interfaces. Screens call these, never the command names.
import { callMethod, inShell, invokeCommand, listenEvent } from './shell';
import { readJson, storageKeys } from '../shared/storage';
import { translate } from '../catalog/catalog';
import type { AccountView, AddressOverview, CreatedInbox, Device, DomainInboxes, Draft, FromOption, ListQuery, MessagePage, MessageRowView, OutboxItem, Settings, ThreadDetail, WorkspaceRequest, WorkspaceResponse } from './types';
import type { FileTable, FilesListOptions, FilesPage, PickedFile } from './filesTypes';
import type { CompaniesPage, ContactAudiences, ContactPage, RecurringSend, RecurringSendDetail, TemplateDetail, TemplateListEntry } from './recurringTypes';

type Id = string;
type Obj = Record<string, unknown>;

export const engineApi = {
  accounts: () => callMethod<AccountView[]>('accounts', {}),
  signInAny: (email: string, password: string, askPassword: boolean, code?: string) =>
    callMethod<AccountView[]>('signInAny', { email, password, askPassword, code }),
  googleStart: () => callMethod<string>('googleStart', {}),
  appleStart: () => callMethod<string>('appleStart', {}),
  googleFinish: (askPassword: boolean) => callMethod<AccountView[]>('googleFinish', { askPassword }),
  googleCancel: () => callMethod('googleCancel', {}),
  googleWake: () => callMethod('googleWake', {}),
  unlock: (accountId: Id, password: string) => callMethod('unlock', { accountId, password }),
  signOut: (accountId: Id) => callMethod('signOut', { accountId }),
  deleteAddress: (accountId: Id, confirm: string) => callMethod('deleteAddress', { accountId, confirm }),
  unsentFor: (accountId: Id) => callMethod<string[]>('unsentFor', { accountId }),
  setAskPassword: (accountId: Id, ask: boolean) => callMethod('setAskPassword', { accountId, ask }),
  setNotify: (accountId: Id, on: boolean) => callMethod('setNotify', { accountId, on }),
  devices: (accountId: Id) => callMethod<Device[]>('devices', { accountId }),
  revokeDevice: (accountId: Id, deviceId: Id) => callMethod('revokeDevice', { accountId, deviceId }),
  fromOptions: () => callMethod<FromOption[]>('fromOptions', {}),
  addressSettings: (accountId: Id) => callMethod<AddressOverview>('addressSettings', { accountId }),
  createAlias: (accountId: Id, localPart: string) => callMethod<AddressOverview>('createAlias', { accountId, localPart }),
  removeAlias: (accountId: Id, aliasId: Id) => callMethod<AddressOverview>('removeAlias', { accountId, aliasId }),
  list: (query: ListQuery) => callMethod<MessagePage>('list', { query }),
  openMessage: (id: Id) => callMethod<ThreadDetail>('openMessage', { id }),
  refresh: (accountId: Id | null, folder: string) => callMethod('refresh', { accountId, folder }),
  loadOlder: (accountId: Id | null, folder: string) => callMethod<boolean>('loadOlder', { accountId, folder }),
  setView: (view: { focused: boolean; accountId: Id | null; folder: string }) => callMethod('setView', { view }),
  search: (text: string, accountId: Id | null, folder: string | null) =>
    callMethod<MessageRowView[]>('search', { text, accountId, folder }),
  searchRemote: (text: string, accountId: Id | null, folder: string | null) =>
    callMethod<MessageRowView[]>('searchRemote', { text, accountId, folder }),
  setFlags: (ids: Id[], change: { unread?: boolean; starred?: boolean; folder?: string; conversation?: boolean }) =>
    callMethod('setFlags', { ids, change }),
  snooze: (ids: Id[], until: number | null) => callMethod('snooze', { ids, until }),
  deleteForever: (id: Id, conversation = false) => callMethod('deleteForever', { id, conversation }),
  emptyTrash: (accountId: Id) => callMethod<number>('emptyTrash', { accountId }),
  allowImages: (id: Id, alwaysForSender: boolean) => callMethod('allowImages', { id, alwaysForSender }),
  allowedSenders: () => callMethod<string[]>('allowedSenders', {}),
  removeAllowedSender: (sender: string) => callMethod('removeAllowedSender', { sender }),
  draft: (id: Id) => callMethod<Draft>('draft', { id }),
  newDraft: (accountId: Id | null, mode: string, sourceId: Id | null) =>
    callMethod<Draft>('newDraft', { accountId, mode, sourceId }),
  saveDraft: (draft: Draft) => callMethod<Draft>('saveDraft', { draft }),
  deleteDraft: (id: Id) => callMethod('deleteDraft', { id }),
  continueDraft: (id: Id) => callMethod<Draft>('continueDraft', { id }),
  attach: (draftId: Id, path: string) => callMethod<Draft>('attach', { draftId, path }),
  attachBytes: (draftId: Id, filename: string, base64: string) => callMethod<Draft>('attachBytes', { draftId, filename, base64 }),
  removeAttachment: (draftId: Id, index: number) => callMethod<Draft>('removeAttachment', { draftId, index }),
  send: (draftId: Id, undoMs: number, sendAt: number | null = null) =>
    callMethod<OutboxItem>('send', { draftId, undoMs, sendAt }),
  cancelScheduled: (messageId: Id) => callMethod('cancelScheduled', { messageId }),
  cancelSend: (outboxId: Id) => callMethod<boolean>('cancelSend', { outboxId }),
  outbox: () => callMethod<OutboxItem[]>('outbox', {}),
  settings: () => callMethod<Settings>('settings', {}),
  setSetting: (key: string, value: string) => callMethod('setSetting', { key, value }),
  inboxes: (accountId: Id) => callMethod<DomainInboxes>('inboxes', { accountId }),
  createInbox: (accountId: Id, inbox: Obj) => callMethod<CreatedInbox>('createInbox', { accountId, inbox }),
  templates: (accountId: Id) => callMethod<TemplateListEntry[]>('templates', { accountId }),
  template: (accountId: Id, id: Id) => callMethod<TemplateDetail>('template', { accountId, id }),
  templatePreview: (accountId: Id, id: Id, variables: Record<string, string>, subject: string | null) =>
    callMethod<Obj>('templatePreview', { accountId, id, variables, subject }),
  signaturePreview: (accountId: Id, address: string) => callMethod<Obj | null>('signaturePreview', { accountId, address }),
  setDraftTemplate: (draftId: Id, templateId: Id | null) => callMethod<Draft>('setDraftTemplate', { draftId, templateId }),
  contactsAccount: (accountId: Id | null) => callMethod<{ email: string } | null>('contactsAccount', { accountId }),
  contactAudiences: (accountId: Id | null) => callMethod<ContactAudiences>('contactAudiences', { accountId }),
  contacts: (accountId: Id | null, query: Obj) => callMethod<ContactPage>('contacts', { accountId, query }),
  companies: (accountId: Id | null, q: string | null) => callMethod<CompaniesPage>('companies', { accountId, q }),
  recurringList: (accountId: Id) => callMethod<RecurringSend[]>('recurringList', { accountId }),
  recurringGet: (accountId: Id, id: Id) => callMethod<RecurringSendDetail>('recurringGet', { accountId, id }),
  recurringCreate: (accountId: Id, input: Obj) => callMethod<RecurringSend>('recurringCreate', { accountId, input }),
  recurringUpdate: (accountId: Id, id: Id, patch: Obj) => callMethod<RecurringSend>('recurringUpdate', { accountId, id, patch }),
  recurringDelete: (accountId: Id, id: Id) => callMethod<{ deleted: boolean }>('recurringDelete', { accountId, id }),
  recurringSkip: (accountId: Id, id: Id) => callMethod<RecurringSend>('recurringSkip', { accountId, id }),
  recurringRun: (accountId: Id, id: Id) => callMethod<{ runId: string }>('recurringRun', { accountId, id }),
  filesList: (accountId: Id, options: FilesListOptions) => callMethod<FilesPage>('filesList', { accountId, ...options }),
  filesTable: (accountId: Id, partId: Id, filename: string) => callMethod<FileTable>('filesTable', { accountId, partId, filename }),
  filesAttachable: (accountId: Id) => callMethod<{ attachable: boolean }>('filesAttachable', { accountId }),
  attachFromFiles: (draftId: Id, files: PickedFile[]) => callMethod<Draft>('attachFromFiles', { draftId, files }),
  workspaceRequest: (accountId: Id | null, request: WorkspaceRequest) =>
    callMethod<WorkspaceResponse>('workspaceRequest', { accountId, request }),
  diagnostics: () => callMethod<Obj>('diagnostics', {}),
  saveLogs: (path?: string) => callMethod<{ path: string; bytes: number }>('saveLogs', { path }),
  reportError: (source: string, message: string, stack: string | null) => callMethod('reportError', { source, message, stack }),

  // The shell's own commands (outside the shell they answer null).
  openAttachment: (messageId: Id, partId: Id) => invokeCommand('open_attachment', { messageId, partId }),
  revealAttachment: (messageId: Id, partId: Id) => invokeCommand('reveal_attachment', { messageId, partId }),
  attachmentBytes: (messageId: Id, partId: Id) => attachmentBytes(messageId, partId),
  saveAttachment: (messageId: Id, partId: Id) => invokeCommand('save_attachment', { messageId, partId }),
  saveBytes: (dest: string, data: string) => invokeCommand('save_bytes', { dest, data }),
  setKeepInTray: (on: boolean) => invokeCommand('set_keep_in_tray', { on }),
  makeDefaultMailApp: () => invokeCommand('make_default_mail_app', {}),
};

// ---- Window, dialogs, opener, autostart ----

const windowCommands = { minimize: 'minimize', toggleMaximize: 'toggle_maximize', close: 'close' } as const;

export async function windowAction(action: keyof typeof windowCommands): Promise<void> {
  if (!inShell) return;
  await invokeCommand(`plugin:window|${windowCommands[action]}`, {});
}

/** Calls back with the window's focus on every change; answers the unsubscribe function. */
export function onWindowFocus(callback: (focused: boolean) => void): () => void {
  const onFocus = () => callback(true);
  const onBlur = () => callback(false);
  window.addEventListener('focus', onFocus);
  window.addEventListener('blur', onBlur);
  return () => {
    window.removeEventListener('focus', onFocus);
    window.removeEventListener('blur', onBlur);
  };
}

/** Asks before an action; `title` names the action and is also the confirming button (beside Cancel). */
export async function confirmDialog(message: string, title: string): Promise<boolean> {
  if (!inShell) return window.confirm(message);
  const answer = await invokeCommand<unknown>('plugin:dialog|message', {
    message,
    title,
    kind: 'warning',
    buttons: 'YesNo',
    okLabel: title,
    cancelLabel: translate('action.cancel'),
  });
  return answer === true || answer === 'Yes' || answer === 'Ok';
}

export async function pickFiles(imagesOnly: boolean): Promise<string[]> {
  if (!inShell) return [];
  const filters = imagesOnly
    ? [{ name: translate('compose.imagesFilter'), extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'heic'] }]
    : undefined;
  const answer = await invokeCommand<unknown>('plugin:dialog|open', { options: { multiple: true, filters } });
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer.map(String) : [String(answer)];
}

export async function pickSavePath(defaultName: string): Promise<string | null> {
  if (!inShell) return null;
  const answer = await invokeCommand<unknown>('plugin:dialog|save', { options: { defaultPath: defaultName } });
  return typeof answer === 'string' ? answer : null;
}

export async function openExternal(url: string): Promise<void> {
  if (!inShell) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  await invokeCommand('plugin:opener|open_url', { url });
}

export async function revealPath(path: string): Promise<void> {
  if (!inShell) return;
  await invokeCommand('plugin:opener|reveal_item_in_dir', { path });
}

export async function fileBytes(accountId: Id, partId: Id, filename: string): Promise<ArrayBuffer> {
  if (inShell) return invokeCommand<ArrayBuffer>('file_bytes', { accountId, partId, filename });
  const address = `/file/${encodeURIComponent(accountId)}/${encodeURIComponent(partId)}?filename=${encodeURIComponent(filename)}`;
  const response = await fetch(address, { credentials: 'same-origin' });
  if (!response.ok) {
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    if (body && typeof body === 'object') throw body;
    throw { code: 'network', message: `The file could not be read (${response.status}).` };
  }
  return response.arrayBuffer();
}

/** A message part's bytes: the shell's local copy, or the development host's part route. */
export async function attachmentBytes(messageId: Id, partId: Id): Promise<ArrayBuffer> {
  if (inShell) return invokeCommand<ArrayBuffer>('attachment_bytes', { messageId, partId });
  const response = await fetch(`/part/${encodeURIComponent(messageId)}/${encodeURIComponent(partId)}`, { credentials: 'same-origin' });
  if (!response.ok) throw { code: 'network', message: `The file could not be read (${response.status}).` };
  return response.arrayBuffer();
}

export const saveFile = async (accountId: Id, partId: Id, filename: string) =>
  inShell ? invokeCommand('save_file', { accountId, partId, filename }) : false;
export const openFile = async (accountId: Id, partId: Id, filename: string) => {
  if (inShell) await invokeCommand('open_file', { accountId, partId, filename });
};
export const revealFile = async (accountId: Id, partId: Id, filename: string) => {
  if (inShell) await invokeCommand('reveal_file', { accountId, partId, filename });
};

export const autostart = {
  get: async (): Promise<boolean> => (inShell ? Boolean(await invokeCommand('plugin:autostart|is_enabled', {})) : false),
  set: async (on: boolean): Promise<void> => {
    if (inShell) await invokeCommand(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable', {});
  },
};

export function partUrlBase(desk: string): string {
  if (!inShell) return '/part/';
  return desk === 'win' ? 'http://ov-part.localhost/' : 'ov-part://';
}

// ---- Updates and notifications ----

export interface UpdateStatus {
  support: { mode: string; install: string };
  currentVersion: string;
  state: { state: string; [member: string]: unknown };
  [member: string]: unknown;
}

function devUpdateStatus(): UpdateStatus {
  const base: UpdateStatus = { support: { mode: 'off', install: 'dev' }, currentVersion: '0.1.0', state: { state: 'idle' } };
  const over = readJson(storageKeys.update);
  return over && typeof over === 'object' && !Array.isArray(over) ? { ...base, ...(over as Obj) } : base;
}

export const updateStatus = async (): Promise<UpdateStatus> =>
  inShell ? invokeCommand<UpdateStatus>('update_status', {}) : devUpdateStatus();
export const updateCheck = async (): Promise<UpdateStatus> =>
  inShell ? invokeCommand<UpdateStatus>('update_check', {}) : devUpdateStatus();
export const updateRestart = async (): Promise<void> => {
  if (inShell) {
    await invokeCommand('update_restart', {});
    return;
  }
  // Outside the shell nothing restarts; a status override may carry the refusal the shell would answer.
  const refusal = devUpdateStatus().restartRefusal;
  if (typeof refusal === 'string') throw refusal;
};
export const onUpdateState = (callback: (status: UpdateStatus) => void): Promise<() => void> =>
  inShell ? listenEvent('update-state', (p) => callback(p as UpdateStatus)) : Promise.resolve(() => {});

const devNotificationStatus = { state: 'unknown', banners: true, sound: true, error: null };
export const notificationStatus = async () => (inShell ? invokeCommand<Obj>('notification_status', {}) : devNotificationStatus);
export const notificationTest = async () => (inShell ? invokeCommand<Obj>('notification_test', {}) : devNotificationStatus);

// ---- Links to the web dashboard ----

let apiOrigin: Promise<string> | null = null;

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1']);
// A local API and its dashboard are two servers: the dashboard is always on this port.
const LOCAL_DASHBOARD_PORT = '3000';

/**
 * The dashboard address of a site-relative path: the API origin without its "/v1";
 * on a loopback origin the API's port is swapped for the dashboard's.
 */
export function dashboardLink(origin: string, path: string): string {
  let base = origin.replace(/\/v1\/?$/, '').replace(/\/$/, '');
  try {
    const url = new URL(base);
    if (LOOPBACK_HOSTS.has(url.hostname) && url.port !== '') {
      url.port = LOCAL_DASHBOARD_PORT;
      base = url.origin;
    }
  } catch {
    // Not an absolute address: leave it as the engine gave it.
  }
  return base + (path.startsWith('/') ? path : `/${path}`);
}

export async function webLink(path: string): Promise<string> {
  apiOrigin ??= inShell
    ? invokeCommand<string>('api_origin', {}).then(String)
    : Promise.resolve('http://localhost:4000/v1');
  return dashboardLink(await apiOrigin, path);
}
