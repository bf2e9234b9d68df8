import { describe, expect, it } from 'vitest';
import { attachmentKinds, menuChoices, openFailureText } from './attachmentMenu';

describe('attachment menu', () => {
  it.each([
    // name, content type → first item (without sharing)
    ['photo.png', 'image/png; name=photo.png', 'open'],
    ['scan.tiff', 'image/tiff', 'open'], // openable by name
    ['notes.bin', 'text/plain', 'open'], // text-like by type
    ['notes.txt', 'application/octet-stream', 'open'], // text-like by name
    ['page.html', 'text/html', 'open'], // shown as text, never run
    ['setup.exe', 'application/octet-stream', 'reveal'],
    ['archive.zip', 'application/zip', 'reveal'],
  ])('%s (%s) opens with %s', (filename, contentType, first) => {
    expect(menuChoices(attachmentKinds({ filename, contentType }), false)).toEqual([first, 'download']);
  });

  it('offers sharing last when the web view can share', () => {
    expect(menuChoices(attachmentKinds({ filename: 'a.pdf', contentType: 'application/pdf' }), true)).toEqual(['open', 'download', 'share']);
  });

  it('tells a missing application apart from other failures', () => {
    for (const reason of ['No application is registered', 'Handler not found', 'no app for this'])
      expect(openFailureText('a.xyz', reason)).toBe('!No app on this device opens a.xyz. Save it or share it instead.');
    expect(openFailureText('a.pdf', 'Permission denied')).toBe('!a.pdf could not be opened: Permission denied');
  });
});
