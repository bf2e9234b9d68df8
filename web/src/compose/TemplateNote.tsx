// The template a draft uses, with the button that removes it.
import { translate } from '../catalog/catalog';
import { Button, Icon } from '../ui';
import { type DraftEditor } from './useDraftEditor';
import styles from './TemplateNote.module.css';

export function TemplateNote({ editor }: { editor: DraftEditor }) {
  const d = editor.draft!;
  return (
    <div className={styles.templatePanel} data-testid="template-panel">
      <Icon name="book" size={15} />
      <span className={styles.strong}>{d.templateName ?? d.templateId}</span>
      <Button variant="secondary" onClick={() => void editor.chooseTemplate(null)}>{translate('action.remove')}</Button>
    </div>
  );
}
