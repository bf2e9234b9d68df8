import { describe, expect, it } from 'vitest';
import type { SandboxCredentials } from '../../workspace';
import { addressFacts, apiRows, apiSample, codeLanguages, maskSecret, smtpRows, smtpSample, trappedAge, withBaseTarget } from './sandbox';

const creds: SandboxCredentials = {
  host: 'smtp.sandbox.example', port: 2525, username: 'sb_user', password: 'p4ss-word-long-enough', tls: 'required',
  maxRecipients: 50, maxMessageBytes: 26_214_400, retentionDays: 7, apiEndpoint: 'https://api.example/v1/sandboxes/s1/messages',
  inboxId: 's1', apiTokenHint: '…9f2c', inboxAddress: 'shop@in.example', inboundDomain: 'in.example', inboundLive: false,
};

describe('maskSecret', () => {
  it.each([
    ['', '••••'],
    ['abc', '••••'],
    ['elevenchars', '••••'],
    ['twelve-chars', '••••hars'],
    ['sk_live_0123456789abcdef', '••••cdef'],
    ['pässwörd-ünïcødé', '••••cødé'],
  ])('%j shows %j', (secret, shown) => {
    expect(maskSecret(secret)).toBe(shown);
    // Never more than the last four characters of the secret.
    expect(shown.replace('••••', '').length).toBeLessThanOrEqual(4);
  });
});

describe('trappedAge', () => {
  const now = Date.parse('2026-05-01T12:00:00Z');
  it.each([
    [59, '59s'], [60, '1m'], [3599, '59m'], [3600, '1h'], [86_399, '23h'], [86_400, '1d'], [-30, '0s'],
  ])('%i seconds old is %s', (seconds, text) => {
    expect(trappedAge(new Date(now - seconds * 1000).toISOString(), now)).toBe(text);
  });
});

describe('withBaseTarget', () => {
  it.each([
    ['<html><head><title>x</title></head></html>', '<html><head><base target="_blank"><title>x</title></head></html>'],
    ['<HEAD lang="en"><p>x', '<HEAD lang="en"><base target="_blank"><p>x'],
    ['<header>no head</header>', '<base target="_blank"><header>no head</header>'],
    ['<p>plain</p>', '<base target="_blank"><p>plain</p>'],
  ])('%s', (html, out) => expect(withBaseTarget(html)).toBe(out));
});

describe('credential rows and samples', () => {
  it('reads the SMTP facts', () => {
    const rows = Object.fromEntries(smtpRows(creds).map((r) => [r.label, r.value]));
    expect(rows['Max size']).toBe('25 MB per message');
    expect(rows.Auth).toBe('PLAIN and LOGIN, after STARTTLS');
    expect(smtpRows(creds).find((r) => r.label === 'Password')).toMatchObject({ secret: true, copy: true });
  });

  it('without TLS, every sample drops STARTTLS', () => {
    const plain = { ...creds, tls: 'none' as const };
    expect(Object.fromEntries(smtpRows(plain).map((r) => [r.label, r.value])).Auth).toBe('PLAIN and LOGIN');
    expect(smtpSample('PHP', plain, 'shop')).toContain('MAIL_ENCRYPTION=null\n');
    expect(smtpSample('cURL', plain, 'shop')).not.toContain('--ssl-reqd');
    expect(smtpSample('Python', plain, 'shop')).not.toContain('starttls');
    expect(smtpSample('Node.js', plain, 'shop')).not.toContain('requireTLS');
    expect(smtpSample('C#', plain, 'shop')).toContain('EnableSsl = false');
    expect(smtpSample('PHP', creds, 'shop')).toContain('MAIL_ENCRYPTION=tls   # STARTTLS on port 2525');
  });

  it('fills placeholders without credentials and carries the values with them', () => {
    for (const lang of codeLanguages) {
      expect(smtpSample(lang, null, undefined)).toContain('<host>');
      expect(smtpSample(lang, creds, 'shop')).toContain(creds.password);
      expect(apiSample(lang, null, null)).toContain('<your sandbox token>');
      expect(apiSample(lang, creds, 'tok_fresh_123')).toContain('Bearer tok_fresh_123');
      expect(apiSample(lang, creds, null)).toContain(creds.apiEndpoint);
    }
  });

  it('shows a fresh token as a secret, else the stored hint', () => {
    const hint = apiRows(creds, null).find((r) => r.label === 'Token');
    expect(hint?.value).toBe('…9f2c');
    expect(hint?.secret).toBeFalsy();
    expect(apiRows(creds, 'tok_fresh_123').find((r) => r.label === 'Token')).toMatchObject({ value: 'tok_fresh_123', secret: true });
  });
});

describe('addressFacts', () => {
  it('prefers the sandbox, then the credentials', () => {
    expect(addressFacts({ inboxAddress: 'a@x.example', inboundLive: true }, creds)).toMatchObject({ address: 'a@x.example', domain: 'in.example', local: 'a', live: true });
    expect(addressFacts({}, creds)).toMatchObject({ address: 'shop@in.example', live: false, retentionDays: 7 });
  });
  it('an address without "@" is all local part', () => {
    expect(addressFacts({ inboxAddress: 'nodomain' }, null)).toMatchObject({ domain: '', local: 'nodomain', retentionDays: null });
  });
});
