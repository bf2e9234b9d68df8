// The template a draft is written with: its name, its variables to fill in,
// and the rendered preview. Replaces the body while the draft has a template.
import { useEffect, useMemo, useState } from 'react';
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import type { Desk } from '../frame/desk';
import { Button, Icon, MessageFrame } from '../ui';
import { scanTemplateVariables } from './templateVariables';
import { TemplateVariablesForm } from './TemplateVariablesForm';
import { type DraftEditor } from './useDraftEditor';
import styles from './TemplatePanel.module.css';

function useSettled<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return settled;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function TemplatePanel({ editor, desk, onChange }: { editor: DraftEditor; desk: Desk; onChange: () => void }) {
  const d = editor.draft!;
  const templateId = d.templateId!;
  const template = useQuery({
    queryKey: ['template', d.accountId, templateId],
    queryFn: () => engineApi.template(d.accountId, templateId),
    retry: false,
  });
  const subject = d.subject || template.data?.subject || '';
  const variables = useMemo(
    () => (template.data ? scanTemplateVariables(template.data.sourceHtml, subject) : null),
    [template.data, subject],
  );
  const settledVariables = useSettled(d.variables, 250);
  const settledSubject = useSettled(d.subject, 250);
  const preview = useQuery({
    queryKey: ['templatePreview', d.accountId, templateId, settledVariables, settledSubject],
    queryFn: () => engineApi.templatePreview(d.accountId, templateId, settledVariables, settledSubject || null),
    enabled: template.isSuccess,
    placeholderData: keepPreviousData,
    retry: false,
  });
  const name = d.templateName ?? template.data?.name ?? templateId;
  const loadError = template.error instanceof Error ? template.error.message : template.isError ? String(template.error) : null;
  return (
    <section className={styles.panel} data-testid="template-panel" aria-label={translate('template.panelLabel', { name })}>
      <div className={styles.head}>
        <Icon name="book" size={16} />
        <span className={styles.title}>
          <span className={styles.caption}>{translate('template.label')}</span>
          <span className={styles.name} data-testid="template-name">{name}</span>
        </span>
        <Button variant="secondary" onClick={onChange}>{translate('template.change')}</Button>
        <Button variant="secondary" onClick={() => void editor.chooseTemplate(null)}>{translate('template.remove')}</Button>
      </div>
      <p className={styles.note}>{translate('template.note')}</p>
      <TemplateVariablesForm variables={variables} failed={template.isError} values={d.variables} idPrefix="ov-tpl"
        onChange={(variables) => editor.update({ variables })} />
      <div className={styles.previewHead}>
        <span className={styles.caption}>{translate('template.preview')}</span>
        <span data-testid="template-preview-subject">{text(preview.data?.subject)}</span>
      </div>
      <div className={styles.preview} data-testid="template-preview">
        {preview.data ? <MessageFrame html={text(preview.data.html)} desk={desk} imagesAllowed testId="template-preview-frame" />
          : <p className={styles.note}>{loadError ?? (preview.isError && preview.error instanceof Error ? preview.error.message : translate('template.previewLoading'))}</p>}
      </div>
    </section>
  );
}
