// The editor's logo: upload an image, download one from an address, or remove it. Each change is
// saved as soon as it is made, apart from the rest of the profile.
import { useReducer, useRef } from 'react';
import { Button, TextField } from '../../ui';
import { useApp } from '../../frame/appStore';
import { companiesApi, useWrite, writeErrorText, type Company } from '../../workspace';
import { shortDate, viewOf } from './companies';
import { hostOf, logoFileProblem, logoProvenance, logoTypes } from './companyForm';
import { CompanyMark } from '../common';
import { logoReducer, logoStart, type LogoBusy } from './logoFlow';
import { routes } from '../routes';
import styles from './CompanyEditor.module.css';

/** A change of the logo as it is sent: an uploaded image, an address to download one from, or none. */
type LogoChange = { busy: 'upload'; image: { base64: string; mimeType: string; name: string } } | { busy: 'url'; typed: string } | { busy: 'remove' };

export function LogoField({ company, onChanged }: { company: Company; onChanged: (c: Company) => void }) {
  const v = viewOf(company);
  const accountId = useApp((st) => st.accountId);
  const [{ urlOpen, url, note: said }, dispatch] = useReducer(logoReducer, logoStart);
  const file = useRef<HTMLInputElement>(null);
  const urlInput = useRef<HTMLInputElement>(null);
  const change = useWrite((c: LogoChange) => (c.busy === 'upload' ? companiesApi.setLogo(company.id, c.image)
    : c.busy === 'url' ? companiesApi.setLogoUrl(company.id, c.typed) : companiesApi.removeLogo(company.id)), {
    // A change whose answer does not read is done: the company is read again to show it.
    invalidates: (_v, { answer }) => (answer ? [] : [['wsCompany', accountId, company.id]]),
    onDone: ({ answer }, c) => {
      const { busy } = c;
      if (answer) onChanged(answer);
      const source = answer ? viewOf(answer).logo?.sourceUrl : null;
      const typed = c.busy === 'url' ? c.typed : null;
      const text = busy === 'remove' ? 'Logo removed. The profile shows the initials again.'
        : busy === 'url' ? `Logo downloaded from ${hostOf(source || typed || '')} and saved.`
          : 'Logo saved. It shows on the profile and in the list now.';
      dispatch({ type: 'done', busy, text });
    },
    onFailed: (_e, { busy }) => { if (busy === 'url') urlInput.current?.focus(); },
    leftBehind: ({ busy }) => ({ what: busy === 'remove' ? `the removal of ${company.name}’s logo` : `${company.name}’s new logo`, back: routes.company(company.id) }),
    failedText: 'Could not save the logo.',
  });
  const busy = change.isPending ? change.variables.busy : null;
  const failures: Record<LogoBusy, string> = { upload: 'Could not upload the logo. Try again.', url: 'Could not download that image. Try again.', remove: 'Could not remove the logo. Try again.' };
  const note = change.error && change.variables ? { text: writeErrorText(change.error, failures[change.variables.busy]), ok: false } : said;
  const run = (c: LogoChange) => {
    if (change.inFlight()) return;
    dispatch({ type: 'note', text: null });
    change.mutate(c);
  };

  const upload = async (f: File) => {
    const problem = logoFileProblem(f);
    if (problem) return dispatch({ type: 'note', text: problem });
    let base64: string;
    try {
      const dataUrl = await new Promise<string>((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(f);
      });
      base64 = dataUrl.slice(dataUrl.indexOf(',') + 1);
    } catch {
      if (!change.inFlight()) change.reset();
      return dispatch({ type: 'note', text: 'That file could not be read. Try another one.' });
    }
    run({ busy: 'upload', image: { base64, mimeType: f.type || 'application/octet-stream', name: f.name } });
  };
  const fromUrl = () => {
    const typed = url.trim();
    if (!typed) {
      if (!change.inFlight()) change.reset();
      dispatch({ type: 'note', text: 'Paste the https:// address of an image first.' });
      urlInput.current?.focus();
      return;
    }
    run({ busy: 'url', typed });
  };
  const remove = () => run({ busy: 'remove' });
  return (
    <div className={styles.logo} data-testid="company-logo-field" role="group" aria-label="Logo">
      <span className={styles.label}>Logo</span>
      <div className={styles.logoLine}>
        <span data-testid="company-logo-preview" data-has-logo={v.logo ? 'true' : 'false'}><CompanyMark color={v.color} mono={v.mono} size={52} logoUrl={v.logo?.url} /></span>
        <div className={styles.logoButtons}>
          <Button variant="secondary" icon="upload" type="button" disabled={busy !== null} onClick={() => file.current?.click()} data-testid="company-logo-upload">
            {busy === 'upload' ? 'Uploading…' : v.logo ? 'Upload a new image' : 'Upload image'}
          </Button>
          <Button variant="secondary" icon="link" type="button" disabled={busy !== null} onClick={() => dispatch({ type: 'toggleUrl' })} data-testid="company-logo-url-toggle">Use a URL</Button>
          {v.logo ? <Button variant="secondary" icon="trash" type="button" disabled={busy !== null} onClick={remove} data-testid="company-logo-remove">{busy === 'remove' ? 'Removing…' : 'Remove'}</Button> : null}
        </div>
        <input ref={file} type="file" hidden accept={[...logoTypes, '.svg'].join(',')} data-testid="company-logo-file"
          onChange={(e) => { const f = e.target.files?.[0]; e.target.value = ''; if (f) void upload(f); }} />
      </div>
      <p className={styles.hint} data-testid="company-logo-provenance">{logoProvenance(v.logo, shortDate)}</p>
      {urlOpen ? (
        <div className={styles.rowLine}>
          <TextField id="company-logo-url" label="Address of the logo image" mono inputRef={urlInput} value={url} placeholder={`https://${v.domain}/logo.png`} className={styles.grow}
            onChange={(e) => dispatch({ type: 'typed', url: e.target.value })} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); fromUrl(); } }} data-testid="company-logo-url" />
          <Button variant="secondary" type="button" disabled={busy !== null} onClick={fromUrl} data-testid="company-logo-url-save">{busy === 'url' ? 'Downloading…' : 'Download logo'}</Button>
        </div>
      ) : null}
      {note ? <p className={note.ok ? styles.ok : styles.error} role={note.ok ? 'status' : 'alert'} data-testid="company-logo-note">{note.text}</p> : (
        <p className={styles.hint}>PNG, JPEG, WebP, GIF or SVG, up to 512 KB. {urlOpen ? 'Ornevo downloads the image once and keeps its own copy. ' : ''}A change is saved as soon as it uploads.</p>
      )}
    </div>
  );
}
