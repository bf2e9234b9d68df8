import { describe, expect, it } from 'vitest';
import { changeTarget, exampleCsv, refusedCsv, resultLine, unnamedCustom } from './companiesImport';

describe('the companies import', () => {
  it('gives each real target to one column, lets ignore repeat, and names a custom field from its header', () => {
    expect(changeTarget(['domain', 'name', 'ignore'], 1, 'domain', 'Site')).toEqual(['ignore', 'domain', 'ignore']);
    expect(changeTarget(['domain', 'ignore', 'ignore'], 1, 'ignore', 'x')).toEqual(['domain', 'ignore', 'ignore']);
    const long = 'L'.repeat(80);
    expect(changeTarget(['domain', 'ignore'], 1, 'custom', long)).toEqual(['domain', `custom:${'L'.repeat(60)}`]);
    expect(changeTarget(['domain', 'custom:Owner'], 1, 'custom', 'Other')).toEqual(['domain', 'custom:Owner']);
    expect(unnamedCustom(['domain', 'custom:  '])).toBe(true);
    expect(unnamedCustom(['domain', 'custom:Owner'])).toBe(false);
  });

  it('writes the refused rows with their header and a final line feed', () => {
    expect(refusedCsv([{ line: 3, website: '=cmd', reason: 'Not a website, at all' }, { line: 5, website: null, reason: 'Twice in the file' }]))
      .toBe("line,website,reason\n3,'=cmd,\"Not a website, at all\"\n5,,Twice in the file\n");
  });

  it('offers an example whose description with a comma is quoted and whose last row is only a website', () => {
    const lines = exampleCsv.split('\n');
    expect(lines[0]).toBe('website,name,category,city,country,description,founded,team size,linkedin,tech,signals');
    expect(lines[1]).toContain('"Imports fine foods, and sells them online"');
    expect(lines[3]).toBe('https://www.fabrikam.example/,,,,,,,,,,');
    expect(exampleCsv.endsWith('\n')).toBe(true);
  });

  it('words the result', () => {
    expect(resultLine({ imported: 1, updated: 0, skipped: 2, refused: 1 })).toBe('Imported 1 company · updated 0 · skipped 2 (already here) · 1 row refused');
    expect(resultLine({ imported: 3, updated: 1, skipped: 0, refused: 2 })).toBe('Imported 3 companies · updated 1 · skipped 0 (already here) · 2 rows refused');
  });
});
