import { describe, expect, it } from 'vitest';
import { addCompanyReducer, addCompanyStart, type AddCompanyEvent, type AddCompanyState } from './addCompanyForm';

const run = (events: AddCompanyEvent[], from: AddCompanyState = addCompanyStart) => events.reduce(addCompanyReducer, from);

describe('the Add company form', () => {
  it('asks for a website before submitting', () => {
    expect(run([{ type: 'submit' }])).toMatchObject({ websiteError: 'Enter a website like northwind.example' });
    expect(run([{ type: 'submit' }, { type: 'website', value: 'acme.example' }, { type: 'submit' }])).toMatchObject({ websiteError: null, sourcesError: null });
  });

  it('shows each failure only under its own field: a later website failure clears the sources error', () => {
    const s = run([
      { type: 'website', value: 'acme.example' }, { type: 'addSource' }, { type: 'editSource', index: 0, value: 'x' },
      { type: 'submit' }, { type: 'failed', message: 'source 1 is not an address' },
    ]);
    expect(s).toMatchObject({ sourcesError: 'source 1 is not an address', websiteError: null });
    const submitting = addCompanyReducer(s, { type: 'submit' });
    expect(submitting).toMatchObject({ sourcesError: null, websiteError: null });
    expect(addCompanyReducer(submitting, { type: 'failed', message: 'website is taken' })).toMatchObject({ websiteError: 'website is taken', sourcesError: null });
    expect(addCompanyReducer(submitting, { type: 'failed', message: '' })).toMatchObject({ websiteError: 'Could not add the company' });
  });

  it('clears a field\'s error when it is edited, and keeps the other rows when a source is removed', () => {
    const s = run([{ type: 'submit' }, { type: 'website', value: 'a' }]);
    expect(s.websiteError).toBeNull();
    const rows = run([{ type: 'addSource' }, { type: 'addSource' }, { type: 'editSource', index: 1, value: 'b' }, { type: 'removeSource', index: 0 }]);
    expect(rows.sources).toEqual(['b']);
  });
});
