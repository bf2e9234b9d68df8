// "Personalized email": one e-mail to one person of a company, from one of the user's sending
// addresses, with an opening line from the profile or an AI. It is mounted anew for each opening
// (and each person or offer it opens on), so nothing of an earlier email is left.
// `useCompanyCompose` owns the reads, the line and the writes; the parts lay them out.
import { Button, Dialog } from '../../ui';
import { firstName } from './compose';
import { ComposeAddressing } from './ComposeAddressing';
import { ComposeMessage } from './ComposeMessage';
import { ComposeOutcome } from './ComposeOutcome';
import { ComposePreview } from './ComposePreview';
import { OpeningLine } from './OpeningLine';
import { templateNameFor } from '../../workspace/mergeFields';
import { useCompanyCompose, type CompanyComposeProps } from './useCompanyCompose';

export type { CompanyComposeProps, LineWriterState, WriterKind } from './useCompanyCompose';
import styles from './CompanyCompose.module.css';

export function CompanyCompose(props: CompanyComposeProps) {
  const { company, open, onClose } = props;
  const c = useCompanyCompose(props);
  const { person, offer } = c;
  return (
    <Dialog open={open} onClose={onClose} title={`Personalized email · ${company.name}`} width={660} testId="company-compose">
      <div className={styles.body}>
        <ComposeAddressing c={c} company={company} />
        <OpeningLine c={c} company={company} writer={props.writer} onFillWithAi={props.onFillWithAi} fillBlocked={props.fillBlocked} />
        <ComposeMessage c={c} />
        <ComposePreview c={c} />
        {c.warns.length ? (
          <div className={styles.warns} data-testid="compose-warns">
            {c.warns.map((w) => <div key={w.key} className={styles.warn} data-warn={w.key}><span className={styles.badge} data-tone={w.tone}>{w.badge}</span><span>{w.text}</span></div>)}
          </div>
        ) : null}
        <ComposeOutcome c={c} />
        <div className={styles.buttons}>
          <Button variant="secondary" data-testid="compose-save-template" disabled={!!c.templateReason || c.saving} disabledReason={c.templateReason}
            onClick={() => c.nameTemplate(templateNameFor(company.name, offer?.name))}>Save as template</Button>
          <Button data-testid="compose-send" disabled={!!c.blocked || c.sending} disabledReason={c.blocked} onClick={c.send}>
            {c.sending ? 'Sending…' : person && firstName(person.name) ? `Send to ${firstName(person.name)}` : 'Send'}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
