// `DraftEditor`: one open compose form's local copy of a draft, saved back to
// the engine every 2 s while it changes, and the operations of the form
// (attach, send, discard, templates). The engine keeps the draft; this copy
// only lets typing run ahead of the saves.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { engineApi, pickFiles } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { translate } from '../catalog/catalog';
import { errorText, isCoreError } from '../bridge/errors';
import { onCoreEvent } from '../bridge/shell';
import type { Draft, OutboxItem } from '../bridge/types';
import type { PickedFile } from '../bridge/filesTypes';
import { isEmptyDraft } from './text';

export type SaveStatus = 'idle' | 'saving' | 'saved';

const SAVE_EVERY_MS = 2000;
const UNDO_WINDOW_MS = 10_000;
const REFUSAL_POLL_MS = 150;
const REFUSAL_WAIT_MS = 4000;
const PENDING_POLL_MS = 1000;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** A refusal's text: the field texts of a checked error, else its message. */
export function sendErrorText(e: unknown): string {
  if (isCoreError(e) && Array.isArray(e.fields) && e.fields.length > 0) return e.fields.join(' ');
  return errorText(e);
}

// A form that closes and opens again on the same draft at once (a re-keyed
// pane, React's development double mount) must not run the closing step in
// between: the step waits a tick and is called off by the new form.
const pendingClose = new Map<string, ReturnType<typeof setTimeout>>();

function readAsBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export interface DraftEditor {
  draft: Draft | null;
  status: SaveStatus;
  error: string | null;
  sending: boolean;
  update(fields: Partial<Draft>): void;
  attach(imagesOnly: boolean): Promise<void>;
  attachDropped(files: File[]): Promise<void>;
  attachFromFiles(files: PickedFile[]): Promise<void>;
  removeAttachment(index: number): Promise<void>;
  send(onSuccess: (to: string, from: string) => void, sendAt?: number | null): Promise<void>;
  discard(): Promise<void>;
  chooseTemplate(id: string | null): Promise<void>;
  refreshAttachments(): Promise<void>;
  setError(text: string | null): void;
}

export function useDraftEditor(draftId: string): DraftEditor {
  const client = useQueryClient();
  const [draft, setDraft] = useState<Draft | null>(null);
  const [status, setStatus] = useState<SaveStatus>('idle');
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const current = useRef<Draft | null>(null);
  const changed = useRef(false);
  // Set once the draft has gone to the outbox or been discarded: closing then leaves it alone.
  const finished = useRef(false);
  // Whether this form is still open: an answer that arrives after it closed
  // (a file dialog's) has no form to land in.
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, [draftId]);

  const put = useCallback((d: Draft) => {
    current.current = d;
    setDraft(d);
  }, []);
  const refreshList = useCallback(() => void client.invalidateQueries({ queryKey: ['list'] }), [client]);

  // Loading, the waiting error, and the engine's replacement of the draft.
  useEffect(() => {
    const waiting = pendingClose.get(draftId);
    if (waiting) {
      clearTimeout(waiting);
      pendingClose.delete(draftId);
    }
    let live = true;
    const load = () =>
      engineApi
        .draft(draftId)
        .then((d) => live && put(d))
        .catch((e) => live && setError(errorText(e)));
    void load();
    const handed = appStore.getState().composeError;
    if (handed) {
      setError(handed);
      appStore.getState().set({ composeError: null });
    }
    const stop = onCoreEvent((event) => {
      if (event.type === 'draftReplaced' && event.draftId === draftId && !changed.current) void load();
    });
    return () => {
      live = false;
      void stop.then((f) => f());
    };
  }, [draftId, put]);

  const save = useCallback(async () => {
    const local = current.current;
    if (!local) return;
    changed.current = false;
    setStatus('saving');
    let attachments = local.attachments;
    try {
      attachments = (await engineApi.draft(local.id)).attachments;
    } catch {
      // the local copy's list stands in
    }
    try {
      const saved = await engineApi.saveDraft({ ...(current.current ?? local), attachments });
      if (current.current) put({ ...current.current, attachments: saved.attachments });
      setStatus('saved');
    } catch {
      // dropped: the status stays at saving and the next edit saves again
    }
  }, [put]);

  // The autosave rhythm and the closing step.
  useEffect(() => {
    const timer = setInterval(() => {
      if (changed.current) void save();
    }, SAVE_EVERY_MS);
    return () => {
      clearInterval(timer);
      const id = draftId;
      pendingClose.set(
        id,
        setTimeout(() => {
          pendingClose.delete(id);
          const d = current.current;
          if (!d || finished.current) return;
          if (isEmptyDraft(d)) void engineApi.deleteDraft(d.id).catch(() => {}).then(refreshList);
          else if (changed.current) void engineApi.saveDraft(d).catch(() => {}).then(refreshList);
        }, 0),
      );
    };
  }, [draftId, save, refreshList]);

  const update = useCallback(
    (fields: Partial<Draft>) => {
      const d = current.current;
      if (!d) return;
      put({ ...d, ...fields });
      changed.current = true;
      if ('to' in fields) setError(null);
    },
    [put],
  );

  const refreshAttachments = useCallback(async () => {
    try {
      const engine = await engineApi.draft(draftId);
      if (current.current) put({ ...current.current, attachments: engine.attachments });
    } catch {
      // the list stays as shown
    }
  }, [draftId, put]);

  // An attachment the engine is still fetching or sending on its own (a
  // forwarded message's files are copied in the background) tells nobody when
  // it is done: while one is pending, the list is read again now and then.
  const pending = draft?.attachments.some((a) => a.state === 'uploading' || a.state.startsWith('forward:')) ?? false;
  useEffect(() => {
    if (!pending) return;
    const timer = setInterval(() => void refreshAttachments(), PENDING_POLL_MS);
    return () => clearInterval(timer);
  }, [pending, refreshAttachments]);

  const attachOne = useCallback(
    async (call: () => Promise<Draft>) => {
      changed.current = true;
      await save();
      const shown = setTimeout(() => void refreshAttachments(), 150);
      try {
        await call();
      } catch (e) {
        setError(errorText(e));
      } finally {
        clearTimeout(shown);
        await refreshAttachments();
      }
    },
    [save, refreshAttachments],
  );

  const attach = useCallback(
    async (imagesOnly: boolean) => {
      if (!current.current) return;
      const paths = await pickFiles(imagesOnly).catch((e) => {
        setError(errorText(e));
        return [] as string[];
      });
      if (paths.length > 0 && (!open.current || finished.current)) {
        appStore.getState().setFlash(translate('compose.pickedDraftGone'));
        return;
      }
      for (const path of paths) await attachOne(() => engineApi.attach(draftId, path));
    },
    [attachOne, draftId],
  );

  // Files dropped on the form come without a path the shell granted: their bytes go instead.
  const attachDropped = useCallback(
    async (files: File[]) => {
      if (!current.current) return;
      for (const file of files) {
        let base64: string;
        try {
          base64 = await readAsBase64(file);
        } catch (e) {
          setError(errorText(e));
          continue;
        }
        await attachOne(() => engineApi.attachBytes(draftId, file.name, base64));
      }
    },
    [attachOne, draftId],
  );

  const attachFromFiles = useCallback(
    async (files: PickedFile[]) => {
      changed.current = true;
      await save();
      await engineApi.attachFromFiles(draftId, files);
      await refreshAttachments();
    },
    [draftId, save, refreshAttachments],
  );

  const removeAttachment = useCallback(
    async (index: number) => {
      try {
        await engineApi.removeAttachment(draftId, index);
      } catch (e) {
        setError(errorText(e));
      }
      await refreshAttachments();
    },
    [draftId, refreshAttachments],
  );

  /** Waits up to 4 s for the service to refuse a send that has no undo window. */
  const refusal = async (itemId: string): Promise<OutboxItem | null> => {
    const until = Date.now() + REFUSAL_WAIT_MS;
    while (Date.now() < until) {
      const items = await engineApi.outbox().catch(() => [] as OutboxItem[]);
      const item = items.find((i) => i.id === itemId);
      if (!item || item.state === 'sent') return null;
      if (item.state === 'refused') return item;
      await sleep(REFUSAL_POLL_MS);
    }
    return null;
  };

  const send = useCallback(
    async (onSuccess: (to: string, from: string) => void, sendAt: number | null = null) => {
      const d = current.current;
      if (!d) return;
      setSending(true);
      setError(null);
      try {
        changed.current = true;
        await save();
        const settings = sendAt === null ? await engineApi.settings().catch(() => ({}) as Record<string, string>) : {};
        const undoMs = sendAt === null && settings.undo_send === 'on' ? UNDO_WINDOW_MS : 0;
        const item = await engineApi.send(draftId, undoMs, sendAt);
        finished.current = true;
        refreshList();
        void client.invalidateQueries({ queryKey: ['outbox'] });
        if (undoMs === 0 && (d.templateId || sendAt !== null)) {
          const refused = await refusal(item.id);
          if (refused) {
            finished.current = false;
            await engineApi.cancelSend(item.id).catch(() => {});
            const message = refused.errorMessage ?? '';
            setError(message);
            const clearFlash = () => {
              if (appStore.getState().flash === `!${message}`) appStore.getState().set({ flash: null });
            };
            clearFlash();
            setTimeout(clearFlash, 600);
            refreshList();
            return;
          }
        }
        onSuccess(item.to, d.fromAddress ?? '');
        if (undoMs > 0) {
          appStore.getState().set({ undo: item.id });
          setTimeout(() => {
            if (appStore.getState().undo === item.id) appStore.getState().set({ undo: null });
          }, undoMs);
        }
      } catch (e) {
        setError(sendErrorText(e));
      } finally {
        setSending(false);
      }
    },
    [draftId, save, refreshList, client],
  );

  const discard = useCallback(async () => {
    changed.current = false;
    finished.current = true;
    await engineApi.deleteDraft(draftId).catch(() => {});
    refreshList();
  }, [draftId, refreshList]);

  const chooseTemplate = useCallback(
    async (id: string | null) => {
      setError(null);
      changed.current = true;
      await save();
      try {
        const d = await engineApi.setDraftTemplate(draftId, id);
        changed.current = false;
        put(d);
      } catch (e) {
        setError(errorText(e));
      }
    },
    [draftId, save, put],
  );

  return { draft, status, error, sending, update, attach, attachDropped, attachFromFiles, removeAttachment, send, discard, chooseTemplate, refreshAttachments, setError };
}
