// The editor's logo: upload an image, download one from an address, or remove it. Each change is
// saved as soon as it is made, apart from the rest of the profile.
import { useReducer, useRef } from 'react';
import { Button, TextField } from '../../ui';
import { companiesApi, type Company } from '../../workspace';
import { shortDate, viewOf } from './companies';
import { hostOf, logoFileProblem, logoProvenance, logoTypes } from './companyForm';
import { CompanyMark } from '../common';
import { logoReducer, logoStart } from './logoFlow';
import styles from './CompanyEditor.module.css';

const messageOf = (err: unknown, fallback: string) => (err instanceof Error && err.message ? err.message : fallback);

export function LogoField({ company, onChanged }: { company: Company; onChanged: (c: Company) => void }) {
  const v = viewOf(company);
  const [{ busy, urlOpen, url, note }, dispatch] = useReducer(logoReducer, logoStart);
  const file = useRef<HTMLInputElement>(null);
  const urlInput = useRef<HTMLInputElement>(null);

  const upload = async (f: File) => {
    const problem = logoFileProblem(f);
    if (problem) { dispatch({ type: 'failed', text: problem }); return; }
    dispatch({ type: 'start', busy: 'upload' });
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
      dispatch({ type: 'failed', text: 'That file could not be read. Try another one.' });
      return;
    }
    try {
      onChanged(await companiesApi.setLogo(company.id, { base64, mimeType: f.type || 'application/octet-stream', name: f.name }));
      dispatch({ type: 'done', text: 'Logo saved. It shows on the profile and in the list now.' });
    } catch (err) {
      dispatch({ type: 'failed', text: messageOf(err, 'Could not upload the logo. Try again.') });
    }
  };
  const fromUrl = async () => {
    const typed = url.trim();
    if (!typed) {
      dispatch({ type: 'failed', text: 'Paste the https:// address of an image first.' });
      urlInput.current?.focus();
      return;
    }
    dispatch({ type: 'start', busy: 'url' });
    try {
      const saved = await companiesApi.setLogoUrl(company.id, typed);
      onChanged(saved);
      const source = viewOf(saved).logo?.sourceUrl;
      dispatch({ type: 'done', text: `Logo downloaded from ${hostOf(source || typed)} and saved.` });
    } catch (err) {
      dispatch({ type: 'failed', text: messageOf(err, 'Could not download that image. Try again.') });
      urlInput.current?.focus();
    }
  };
  const remove = async () => {
    dispatch({ type: 'start', busy: 'remove' });
    try {
      onChanged(await companiesApi.removeLogo(company.id));
      dispatch({ type: 'done', text: 'Logo removed. The profile shows the initials again.' });
    } catch (err) {
      dispatch({ type: 'failed', text: messageOf(err, 'Could not remove the logo. Try again.') });
    }
  };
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
          {v.logo ? <Button variant="secondary" icon="trash" type="button" disabled={busy !== null} onClick={() => void remove()} data-testid="company-logo-remove">{busy === 'remove' ? 'Removing…' : 'Remove'}</Button> : null}
        </div>
        <input ref={file} type="file" hidden accept={[...logoTypes, '.svg'].join(',')} data-testid="company-logo-file"
          onChange={(e) => { const f = e.target.files?.[0]; e.target.value = ''; if (f) void upload(f); }} />
      </div>
      <p className={styles.hint} data-testid="company-logo-provenance">{logoProvenance(v.logo, shortDate)}</p>
      {urlOpen ? (
        <div className={styles.rowLine}>
          <TextField id="company-logo-url" label="Address of the logo image" mono inputRef={urlInput} value={url} placeholder={`https://${v.domain}/logo.png`} className={styles.grow}
            onChange={(e) => dispatch({ type: 'typed', url: e.target.value })} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); void fromUrl(); } }} data-testid="company-logo-url" />
          <Button variant="secondary" type="button" disabled={busy !== null} onClick={() => void fromUrl()} data-testid="company-logo-url-save">{busy === 'url' ? 'Downloading…' : 'Download logo'}</Button>
        </div>
      ) : null}
      {note ? <p className={note.ok ? styles.ok : styles.error} role={note.ok ? 'status' : 'alert'} data-testid="company-logo-note">{note.text}</p> : (
        <p className={styles.hint}>PNG, JPEG, WebP, GIF or SVG, up to 512 KB. {urlOpen ? 'Ornevo downloads the image once and keeps its own copy. ' : ''}A change is saved as soon as it uploads.</p>
      )}
    </div>
  );
}
