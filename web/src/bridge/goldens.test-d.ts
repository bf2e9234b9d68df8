// The bridge's types against the engine's real answers (goldens/, written by
// the engine's test web_goldens_test): every answer fits its wrapper's type,
// and the type declares every member the engine sends, so a new member or a
// changed kind of value shows here instead of as undefined on a screen.
import { describe, expectTypeOf, it } from 'vitest';
import type { engineApi } from './engineApi';
import accounts from './goldens/accounts.json';
import addressSettings from './goldens/addressSettings.json';
import devices from './goldens/devices.json';
import draft from './goldens/draft.json';
import fromOptions from './goldens/fromOptions.json';
import inboxes from './goldens/inboxes.json';
import list from './goldens/list.json';
import newDraft from './goldens/newDraft.json';
import openMessage from './goldens/openMessage.json';
import outbox from './goldens/outbox.json';
import saveDraft from './goldens/saveDraft.json';
import search from './goldens/search.json';
import send from './goldens/send.json';
import settings from './goldens/settings.json';
import contactsAccount from './goldens/contactsAccount.json';
import contactAudiences from './goldens/contactAudiences.json';
import contacts from './goldens/contacts.json';
import companies from './goldens/companies.json';
import workspaceRequest from './goldens/workspaceRequest.json';
import templates from './goldens/templates.json';
import template from './goldens/template.json';
import filesList from './goldens/filesList.json';

type Api = typeof engineApi;
/** What a wrapper's promise answers. */
type Answer<M extends keyof Api> = Api[M] extends (...args: never[]) => Promise<infer R> ? R : never;

/**
 * The paths of the members of G (an answer) that T (its type) leaves out;
 * never when T declares them all. Members typed unknown or as an open record
 * count as declared.
 */
type Undeclared<T, G, P extends string = ''> = unknown extends T
  ? never
  : G extends readonly (infer E)[]
    ? NonNullable<T> extends readonly (infer TE)[]
      ? Undeclared<TE, E, `${P}[]`>
      : P
    : G extends object
      ? { [K in keyof G & string]: K extends keyof NonNullable<T> ? Undeclared<NonNullable<T>[K], G[K], `${P}.${K}`> : `${P}.${K}` }[keyof G & string]
      : never;

describe('the bridge types fit the engine answers', () => {
  it('accounts', () => {
    expectTypeOf(accounts).toExtend<Answer<'accounts'>>();
    expectTypeOf<Undeclared<Answer<'accounts'>, typeof accounts>>().toEqualTypeOf<never>();
  });
  it('list', () => {
    expectTypeOf(list).toExtend<Answer<'list'>>();
    expectTypeOf<Undeclared<Answer<'list'>, typeof list>>().toEqualTypeOf<never>();
  });
  it('search', () => {
    expectTypeOf(search).toExtend<Answer<'search'>>();
    expectTypeOf<Undeclared<Answer<'search'>, typeof search>>().toEqualTypeOf<never>();
  });
  it('openMessage', () => {
    expectTypeOf(openMessage).toExtend<Answer<'openMessage'>>();
    expectTypeOf<Undeclared<Answer<'openMessage'>, typeof openMessage>>().toEqualTypeOf<never>();
  });
  it('fromOptions', () => {
    expectTypeOf(fromOptions).toExtend<Answer<'fromOptions'>>();
    expectTypeOf<Undeclared<Answer<'fromOptions'>, typeof fromOptions>>().toEqualTypeOf<never>();
  });
  it('drafts', () => {
    expectTypeOf(newDraft).toExtend<Answer<'newDraft'>>();
    expectTypeOf(draft).toExtend<Answer<'draft'>>();
    expectTypeOf(saveDraft).toExtend<Answer<'saveDraft'>>();
    expectTypeOf<Undeclared<Answer<'newDraft'>, typeof newDraft>>().toEqualTypeOf<never>();
    expectTypeOf<Undeclared<Answer<'draft'>, typeof draft>>().toEqualTypeOf<never>();
    expectTypeOf<Undeclared<Answer<'saveDraft'>, typeof saveDraft>>().toEqualTypeOf<never>();
  });
  it('send and outbox', () => {
    expectTypeOf(send).toExtend<Answer<'send'>>();
    expectTypeOf(outbox).toExtend<Answer<'outbox'>>();
    expectTypeOf<Undeclared<Answer<'send'>, typeof send>>().toEqualTypeOf<never>();
    expectTypeOf<Undeclared<Answer<'outbox'>, typeof outbox>>().toEqualTypeOf<never>();
  });
  it('settings', () => {
    expectTypeOf(settings).toExtend<Answer<'settings'>>();
  });
  it('addressSettings, devices and inboxes', () => {
    expectTypeOf(addressSettings).toExtend<Answer<'addressSettings'>>();
    expectTypeOf(devices).toExtend<Answer<'devices'>>();
    expectTypeOf(inboxes).toExtend<Answer<'inboxes'>>();
    expectTypeOf<Undeclared<Answer<'addressSettings'>, typeof addressSettings>>().toEqualTypeOf<never>();
    expectTypeOf<Undeclared<Answer<'devices'>, typeof devices>>().toEqualTypeOf<never>();
    expectTypeOf<Undeclared<Answer<'inboxes'>, typeof inboxes>>().toEqualTypeOf<never>();
  });
  it('contactsAccount', () => {
    expectTypeOf(contactsAccount).toExtend<Answer<'contactsAccount'>>();
    expectTypeOf<Undeclared<Answer<'contactsAccount'>, typeof contactsAccount>>().toEqualTypeOf<never>();
  });
  it('contactAudiences', () => {
    expectTypeOf(contactAudiences).toExtend<Answer<'contactAudiences'>>();
    expectTypeOf<Undeclared<Answer<'contactAudiences'>, typeof contactAudiences>>().toEqualTypeOf<never>();
  });
  it('contacts', () => {
    expectTypeOf(contacts).toExtend<Answer<'contacts'>>();
    expectTypeOf<Undeclared<Answer<'contacts'>, typeof contacts>>().toEqualTypeOf<never>();
  });
  it('companies', () => {
    expectTypeOf(companies).toExtend<Answer<'companies'>>();
    expectTypeOf<Undeclared<Answer<'companies'>, typeof companies>>().toEqualTypeOf<never>();
  });
  it('workspaceRequest', () => {
    expectTypeOf(workspaceRequest).toExtend<Answer<'workspaceRequest'>>();
    expectTypeOf<Undeclared<Answer<'workspaceRequest'>, typeof workspaceRequest>>().toEqualTypeOf<never>();
  });
  it('templates', () => {
    expectTypeOf(templates).toExtend<Answer<'templates'>>();
    expectTypeOf<Undeclared<Answer<'templates'>, typeof templates>>().toEqualTypeOf<never>();
  });
  it('template', () => {
    expectTypeOf(template).toExtend<Answer<'template'>>();
    expectTypeOf<Undeclared<Answer<'template'>, typeof template>>().toEqualTypeOf<never>();
  });
  it('filesList', () => {
    expectTypeOf(filesList).toExtend<Answer<'filesList'>>();
    expectTypeOf<Undeclared<Answer<'filesList'>, typeof filesList>>().toEqualTypeOf<never>();
  });
});
