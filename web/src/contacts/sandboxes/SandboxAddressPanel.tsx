// The sandbox's own e-mail address and when it receives mail.
import { Icon } from '../../ui';
import type { Sandbox, SandboxCredentials } from '../../workspace';
import { CredentialRow } from './CredentialRow';
import { addressFacts } from './sandbox';
import styles from './SandboxIntegration.module.css';

// Where the workspace's cloud mail provider takes inbound mail for its region.
const inboundMx = 'inbound-smtp.eu-west-1.amazonaws.com';

export function SandboxAddressPanel({ sandbox, credentials }: { sandbox: Sandbox; credentials: SandboxCredentials | null }) {
  const f = addressFacts(sandbox, credentials);
  return (
    <div className={styles.stack} data-testid="email-panel">
      <h2 className={styles.heading}>This sandbox’s address</h2>
      {!f.live ? (
        <div className={styles.warning} data-testid="email-not-live">
          <Icon name="clock" size={15} />
          <div>
            <p><b>This address is not receiving mail yet.</b> Anything sent here bounces back to the sender, and nothing is trapped. Use the <b>SMTP</b> or <b>API</b> tab instead. Both work today and need no DNS.</p>
            <p>Whoever operates this Ornevo deployment turns it on by publishing an MX record of priority 10 for the domain that points at the cloud mail provider’s regional inbound SMTP host (<code>{f.domain} MX 10 {inboundMx}</code>), and pointing a mail receipt rule at it.</p>
          </div>
        </div>
      ) : null}
      <div className={styles.table}>
        <CredentialRow line={{ label: 'Address', value: f.address, mono: true, copy: true }} />
        <CredentialRow line={{ label: 'Accepts', value: 'Any sender. All mail is trapped.' }} />
        <CredentialRow line={{ label: 'Tags', value: `${f.local}+signup@${f.domain}`, mono: true }} />
        <CredentialRow line={{ label: 'Retention', value: f.retentionDays === null ? 'Set per sandbox' : `${f.retentionDays} days, then auto-purged` }} />
      </div>
      {f.suffixed ? (
        <p className={styles.note} data-testid="email-panel-suffix">This sandbox’s name was already taken as an address by another workspace, so yours has a short suffix. The suffix is permanent. Use this address.</p>
      ) : null}
      <p className={styles.note} data-testid="email-panel-tags-note">Anything after the <code>+</code> lands here too, so you can label which flow sent a message and still read them all in one place.</p>
      <p className={styles.note} data-testid="email-panel-note">
        {f.live ? 'Send' : 'Once it is live, send'} mail to this address from anywhere and it lands in this sandbox. No SMTP settings, no token, no code. It appears in the message list to the left within a few seconds. Useful when all you can set is one “send a test to” box: a third-party SaaS, a colleague forwarding a suspect newsletter, a CI job with a hard-coded mailer.
      </p>
      <p className={styles.note} data-testid="email-panel-caveat">
        <b>Nothing sent here is delivered to anyone</b>, including the address in the message’s own <code>To:</code> header. Mail for <code>{f.domain}</code> is delivered to Ornevo and nowhere else, so it goes no further than this screen. It is also not a mailbox: a trapped message has no delivery status, no timeline, and never appears in Logs or Analytics.
      </p>
    </div>
  );
}
