// The editor's social profiles: each row's network (or detected from its address), address, order
// and removal, with the row's problem under it.
import { Button, IconButton } from '../../ui';
import { socialNetwork, socialNetworks } from '../../workspace/socialProfiles';
import { limits, nextRowKey, socialRowProblem, type SocialRow } from './companyForm';
import { EditorSection } from './EditorSection';
import { SocialIcon } from './SocialIcon';
import type { CompanyEditorState } from './useCompanyEditor';
import styles from './CompanyEditor.module.css';

function detectNetwork(url: string): string {
  for (const n of socialNetworks) if (socialRowProblem({ key: 0, network: n.key, url, foundOn: '' }) === null) return n.key;
  return '';
}

export function SocialRows({ ed }: { ed: CompanyEditorState }) {
  const { form, edit } = ed;
  return (
    <EditorSection title="Social media" error={ed.err('socialLinks')}>
      {form.social.map((row, i) => {
        const problem = ed.errorForRow('socialLinks', row.key) ?? socialRowProblem(row);
        const n = i + 1;
        const shownNetwork = row.network || (socialRowProblem({ ...row, network: '' }) === null ? detectNetwork(row.url) : '');
        const set = (change: Partial<SocialRow>) => edit((f) => ({ ...f, social: f.social.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
        const move = (by: number) => edit((f) => {
          const s = [...f.social];
          [s[i], s[i + by]] = [s[i + by], s[i]];
          return { ...f, social: s };
        });
        return (
          <div key={row.key} className={styles.listRow} role="group" aria-label={`Social profile ${n}`} data-testid="company-social-row" data-invalid={problem ? '' : undefined}>
            <div className={styles.socialLine}>
              <span className={styles.socialIcon}><SocialIcon network={shownNetwork || 'link'} /></span>
              <select className={`ornevo-input ${styles.select}`} aria-label={`Social profile ${n} network`} value={row.network} onChange={(e) => set({ network: e.target.value })}>
                <option value="">Detect from the address</option>
                {socialNetworks.map((s) => <option key={s.key} value={s.key}>{s.name}</option>)}
              </select>
              <input className={`ornevo-input ${styles.input}`} aria-label={`Social profile ${n} address`} value={row.url} aria-invalid={problem ? true : undefined}
                placeholder={socialNetwork(row.network || 'linkedin').example} data-testid={`company-social-url-${i}`}
                onKeyDown={(e) => { if (e.key === 'Enter') e.preventDefault(); }} onChange={(e) => set({ url: e.target.value, foundOn: '' })} />
              <IconButton icon="chevU" title={`Move social profile ${n} up`} disabled={i === 0} onClick={() => move(-1)} />
              <IconButton icon="chevD" title={`Move social profile ${n} down`} disabled={i === form.social.length - 1} onClick={() => move(1)} />
              <IconButton icon="close" title={`Remove social profile ${n}`} onClick={() => edit((f) => ({ ...f, social: f.social.filter((r) => r.key !== row.key) }))} testId={`company-social-remove-${i}`} />
            </div>
            {problem ? <p className={styles.error} data-testid="company-social-error">{problem}</p> : null}
          </div>
        );
      })}
      <Button variant="secondary" icon="plus" type="button" disabled={form.social.length >= limits.socialLinks}
        onClick={() => edit((f) => ({ ...f, social: [...f.social, { key: nextRowKey(), network: '', url: '', foundOn: '' }] }))} data-testid="company-social-add">Add a profile</Button>
      <p className={styles.hint}>A company page, not a person's: LinkedIn, X, Facebook, Instagram, YouTube, TikTok, GitHub, XING, Pinterest, Threads, Mastodon, Bluesky, WhatsApp or Telegram. The first of each network is the main one.</p>
    </EditorSection>
  );
}
