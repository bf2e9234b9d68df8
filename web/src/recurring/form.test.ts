import { describe, expect, it } from 'vitest';
import { firstMissing, formEdited, formOfSend, missingText, newForm, recurringInput, variablesToFill, type MissingField, type RecurringForm } from './form';
import { previewDates } from './preview';
import { addRecipients, parseRecipients } from './recipients';
import { matchZones, zoneList } from './timezones';
import type { RecurringSendDetail, TemplateDetail } from '../bridge/recurringTypes';

const ok = { problem: null, dates: [] };
const ready = (over: Partial<RecurringForm> = {}): RecurringForm => ({
  ...newForm(new Date(2026, 0, 15), 'Europe/Berlin'),
  name: 'Rent', templateId: 't1', recipients: [{ email: 'a@b.co', name: null, contactId: null }], ...over,
});

describe('recurring form', () => {
  it('starts a new send at month end, 09:00, today, never ending, count 12', () => {
    const form = newForm(new Date(2026, 0, 15, 13), 'Europe/Berlin');
    expect(form).toMatchObject({ frequency: 'month_end', weekday: 4, time: '09:00', timezone: 'Europe/Berlin', startsOn: '2026-01-15',
      businessDaysOnly: false, endKind: 'never', endAfterCount: '12', endOn: '' });
    expect(missingText(form, ok, [])).toBe('Give it a name.');
  });

  it('names the first thing missing and the field that holds it', () => {
    const cases: [Partial<RecurringForm>, string[], string, MissingField | null, string][] = [
      [{ name: '  ' }, [], 'Give it a name.', 'name', 'blank name'],
      [{ templateId: '' }, [], 'Choose a template.', 'template', 'no template'],
      [{ recipients: [] }, [], 'Add at least one person.', 'to', 'no one'],
      [{ endKind: 'after', endAfterCount: '0' }, [], 'Ends after 1 to 1000 sends.', 'endCount', 'zero'],
      [{ endKind: 'after', endAfterCount: '1001' }, [], 'Ends after 1 to 1000 sends.', 'endCount', 'too many'],
      [{ endKind: 'after', endAfterCount: '2.5' }, [], 'Ends after 1 to 1000 sends.', 'endCount', 'a fraction'],
      [{ endKind: 'after', endAfterCount: '1000' }, [], '', null, 'the largest count'],
      [{ endKind: 'on', endOn: '2026-02-30' }, [], 'Choose the day it ends.', 'endOn', 'no such end day'],
      [{ variables: { amount: '  ' } }, ['amount'], 'Fill in amount.', { variable: 'amount' }, 'a blank value'],
      [{ variables: { amount: '12' } }, ['amount'], '', null, 'all filled'],
    ];
    for (const [over, fill, want, field, what] of cases) {
      expect(missingText(ready(over), ok, fill), what).toBe(want);
      expect(firstMissing(ready(over), ok, fill)?.field ?? null, what).toEqual(field);
    }
    // A fault of the rule is its preview's problem, and takes the user to the member that holds it.
    const rules: [Partial<RecurringForm>, MissingField][] = [
      [{ frequency: 'yearly' }, 'repeats'], [{ frequency: 'weekly', weekday: null }, 'repeats'], [{ time: '' }, 'time'],
      [{ timezone: 'Mars/Olympus' }, 'timezone'], [{ startsOn: '' }, 'startsOn'],
    ];
    for (const [over, field] of rules) {
      const form = ready(over);
      const preview = previewDates(form, Date.UTC(2026, 0, 15), 0, 5);
      expect(firstMissing(form, preview, []), JSON.stringify(over)).toEqual({ text: preview.problem, field });
    }
  });

  it('counts a change since the form opened as an edit, and spaces or blank values as none', () => {
    const opened = ready({ variables: { amount: '12' } });
    const edits: [Partial<RecurringForm>, boolean][] = [
      [{}, false], [{ name: ' Rent  ' }, false], [{ subject: '   ' }, false], [{ variables: { amount: '12', due: ' ' } }, false],
      [{ name: 'Rent due' }, true], [{ subject: 'Hi' }, true], [{ variables: { amount: '13' } }, true], [{ variables: {} }, true],
      [{ templateId: 't2' }, true], [{ recipients: [] }, true], [{ frequency: 'daily' }, true], [{ businessDaysOnly: true }, true],
      [{ endKind: 'on', endOn: '2026-03-01' }, true], [{ timezone: 'UTC' }, true],
    ];
    for (const [over, edited] of edits) expect(formEdited(opened, { ...opened, ...over }), JSON.stringify(over)).toBe(edited);
    // The same recipients in a new list are no edit.
    expect(formEdited(opened, { ...opened, recipients: [...opened.recipients] })).toBe(false);
  });

  it('sends a flat input without blank, automatic or unused variables', () => {
    const form = ready({ frequency: 'daily', weekday: 3, subject: '  ', variables: { amount: '12', note: ' ', first_name: 'Ada', old: 'x' },
      endKind: 'after', endAfterCount: '4' });
    const input = recurringInput(form, ['amount', 'first_name']);
    expect(Object.keys(input)).toEqual(['name', 'templateId', 'subject', 'variables', 'recipients', 'frequency', 'weekday', 'time', 'timezone',
      'startsOn', 'businessDaysOnly', 'endKind', 'endAfterCount', 'endOn']);
    expect(input).toMatchObject({ subject: null, variables: { amount: '12' }, weekday: null, endAfterCount: 4, endOn: null });
    expect(recurringInput(form, null).variables).toEqual({ amount: '12', old: 'x' });
  });

  it('reads an existing send back into the form', () => {
    const send = {
      name: 'Rent', template: { id: 't1', name: 'T', subject: '', available: true }, subject: null, variables: { amount: 12, first_name: 'x' },
      recipients: [{ email: 'a@b.co', name: null, contactId: null }], rule: { frequency: 'weekly', weekday: null, time: '08:00', timezone: 'UTC', startsOn: '2026-01-01', businessDaysOnly: false },
      end: { kind: 'after', afterCount: 0, onDate: null }, runCount: 3,
    } as unknown as RecurringSendDetail;
    const form = formOfSend(send);
    expect(form).toMatchObject({ subject: '', variables: { amount: '12' }, weekday: 1, endAfterCount: '12', endOn: '' });
    expect(variablesToFill(form, undefined, send)).toEqual(['amount']);
    const detail = { required: ['total', 'name'], optional: [] } as unknown as TemplateDetail;
    expect(variablesToFill(form, detail, send)).toEqual(['total']);
  });
});

describe('recipients', () => {
  it('parses a pasted list into people and leftovers', () => {
    expect(parseRecipients('"Ada King" <ada@acme.example>; nonsense;\ngrace@acme.example,,')).toEqual({
      valid: [{ email: 'ada@acme.example', name: 'Ada King', contactId: null }, { email: 'grace@acme.example', name: null, contactId: null }],
      invalid: ['nonsense'],
    });
    expect(parseRecipients('<bob@x.io>; a@b; a@@b.c; x y@z.io').invalid).toEqual(['a@b', 'a@@b.c', 'x y@z.io']);
  });

  it('adds no address twice in any letter case and keeps at most 500', () => {
    const one = (email: string) => ({ email, name: null, contactId: null });
    expect(addRecipients([one('Ada@x.io')], [one('ada@X.io'), one('b@x.io'), one('B@x.io')]).map((r) => r.email)).toEqual(['Ada@x.io', 'b@x.io']);
    const many = Array.from({ length: 500 }, (_, i) => one(`p${i}@x.io`));
    expect(addRecipients(many, [one('late@x.io')])).toHaveLength(500);
  });
});

describe('time-zone search', () => {
  it('finds zones by every word, with "_" as a space', () => {
    expect(matchZones(zoneList(), 'new york')).toContain('America/New_York');
    expect(matchZones(zoneList(), 'NEW_york')).toContain('America/New_York');
    expect(matchZones(zoneList(), '')).toHaveLength(80);
    expect(matchZones(zoneList(), 'nowhere at all')).toEqual([]);
    expect(zoneList()[0] === 'UTC' || zoneList().includes('UTC')).toBe(true);
  });
});
