// The fields of a template's variables: required ones first, link variables
// as web address fields that are tidied on leaving and checked.
import { useState } from 'react';
import { linkInvalid, tidyLink, variablePlaceholder, type TemplateVariables } from './templateVariables';
import styles from './TemplateVariablesForm.module.css';

interface TemplateVariablesFormProps {
  variables: TemplateVariables | null;
  failed: boolean;
  values: Record<string, string>;
  onChange: (values: Record<string, string>) => void;
  idPrefix: string;
}

export function TemplateVariablesForm({ variables, failed, values, onChange, idPrefix }: TemplateVariablesFormProps) {
  const [left, setLeft] = useState<ReadonlySet<string>>(new Set());
  if (!variables) {
    return (
      <p className={styles.status} data-testid={`${idPrefix}-variables-status`}>
        {failed ? "Could not read this template's variables. The send will name any that are missing." : "Reading this template's variables…"}
      </p>
    );
  }
  const all = [...variables.required, ...variables.optional];
  if (all.length === 0) return <p className={styles.status} data-testid={`${idPrefix}-variables-status`}>This template has no variables to fill in.</p>;
  return (
    <div className={styles.grid} data-testid={`${idPrefix}-variables`}>
      {all.map((v) => {
        const id = `${idPrefix}-var-${v.name}`;
        const isLink = variables.links.includes(v.name);
        const value = values[v.name] ?? '';
        const invalid = isLink && left.has(v.name) && linkInvalid(value);
        return (
          <div key={v.name} className={styles.field}>
            <label htmlFor={id} className={styles.label}>
              <code>{v.name}</code>
              <span className={v.fallback === null ? styles.required : styles.optional}>{v.fallback === null ? 'required' : 'optional'}</span>
            </label>
            <input id={id} data-testid={id} className={`ornevo-input ${styles.input}`} value={value} placeholder={variablePlaceholder(v, isLink)}
              type={isLink ? 'url' : 'text'} inputMode={isLink ? 'url' : undefined} aria-invalid={invalid ? true : undefined}
              aria-describedby={invalid ? `${id}-error` : undefined} data-invalid={invalid ? '' : undefined}
              onChange={(e) => onChange({ ...values, [v.name]: e.target.value })}
              onBlur={() => {
                if (!isLink) return;
                setLeft((s) => new Set(s).add(v.name));
                const tidied = tidyLink(value);
                if (tidied !== value) onChange({ ...values, [v.name]: tidied });
              }} />
            {invalid ? (
              <span role="alert" id={`${id}-error`} data-testid={`${id}-error`} className={styles.error}>
                This is a link. Use a full web address starting with https:// (or mailto: for an email link).
              </span>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
