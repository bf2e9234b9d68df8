// The template a recurring send uses, its values and its end, in its detail.
import { translate } from '../catalog/catalog';
import type { RecurringSendDetail } from '../bridge/recurringTypes';
import { endText } from './display';
import styles from './TemplatePanel.module.css';

export function TemplatePanel({ send }: { send: RecurringSendDetail }) {
  return (
    <div className={styles.panel}>
      <div className={styles.title}>{translate('recurring.template')}</div>
      <div className={`${styles.name} ${send.template.available ? '' : styles.gone}`}>{send.template.name}</div>
      <div className={styles.subject}>{send.subject ?? send.template.subject}</div>
      {Object.entries(send.variables).map(([name, value]) => (
        <div key={name} className={styles.variable}>
          <span className={styles.tag}>{`{{${name}}}`}</span>
          <span>{typeof value === 'string' ? value : JSON.stringify(value)}</span>
        </div>
      ))}
      <div className={styles.ends}>
        <span className={styles.endsLabel}>{translate('recurring.ends.label')}</span>
        <span>{endText(send)}</span>
      </div>
    </div>
  );
}
