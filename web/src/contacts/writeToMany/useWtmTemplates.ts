// What Write to many sends: the text written here or a published template. The published
// templates are read once template mode is first chosen; a picked template is read (its subject
// and HTML), an older pick's answer dropped.
import { useQuery } from '@tanstack/react-query';
import { workspaceQueries, workspaceTemplatesApi, writeErrorText } from '../../workspace';
import { useLatestAbort } from '../ai';
import type { DraftStore } from './draftText';
import type { WtmChoiceEvent, TemplatePick } from './wtmChoices';
import type { WtmMode } from './writeToMany';

export interface WtmTemplates {
  templates: { id: string; name: string }[] | undefined;
  templatesError: string | null;
  templateId: string;
  templateError: string | null;
  switchMode: (mode: WtmMode) => void;
  chooseTemplate: (id: string) => void;
}

export function useWtmTemplates(
  open: boolean,
  accountId: string | null,
  wanted: boolean,
  pick: TemplatePick,
  choose: (e: WtmChoiceEvent) => void,
  store: DraftStore,
): WtmTemplates {
  const templates = useQuery({ ...workspaceQueries.publishedTemplates(accountId), enabled: open && wanted });
  const nextTemplateSignal = useLatestAbort();
  const chooseTemplate = async (id: string) => {
    choose({ type: 'pick', id });
    store.write('subject', null);
    if (!id) return;
    const signal = nextTemplateSignal();
    try {
      const [detail, html] = await Promise.all([workspaceTemplatesApi.get(id, { signal }), workspaceTemplatesApi.html(id, { signal })]);
      choose({ type: 'picked', id, subject: typeof detail.subject === 'string' ? detail.subject : '', html });
    } catch {
      if (!signal.aborted) choose({ type: 'pickFailed', id });
    }
  };
  return {
    templates: templates.data,
    templatesError: templates.error ? writeErrorText(templates.error, 'Could not load the templates.') : null,
    templateId: pick.phase === 'none' ? '' : pick.id,
    templateError: pick.phase === 'failed' ? pick.error : null,
    switchMode: (m: WtmMode) => {
      choose({ type: 'mode', mode: m });
      store.write('subject', null);
    },
    chooseTemplate: (id: string) => void chooseTemplate(id),
  };
}
