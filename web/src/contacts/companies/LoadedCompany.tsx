// A loaded company's profile: its header with status and actions, a running enrichment and the
// notes on the last one, the profile sections, the research cards, the people linked to it and the
// merge fields it fills, with the dialogs opened over it. The cards of Company AI, offers and
// writing sit in the slots of `companySlots`.
import { ContactsLink } from '../ContactsLink';
import { routes } from '../routes';
import { CategoriesCard } from './CategoriesCard';
import { CompanyDialogs } from './CompanyDialogs';
import { CompanyHeader } from './CompanyHeader';
import { companySlots } from './companySlots';
import { EnrichNotes } from './EnrichNotes';
import { EnrichProgress } from './EnrichProgress';
import { MergeFieldsCard } from './MergeFieldsCard';
import { Overview } from './Overview';
import { PeopleCard } from './PeopleCard';
import { ProfileSections } from './ProfileSections';
import { KeyContactCard } from './KeyContactCard';
import { ResearchCards } from './ResearchCards';
import type { CompanyPageState } from './useCompanyPage';
import styles from './CompanyPage.module.css';

export function LoadedCompany({ page }: { page: CompanyPageState }) {
  const { view, profile, cardProps } = page;
  if (!view || !profile || !cardProps) return null;
  const { social: SocialSlot, peopleFound: PeopleFoundSlot, pitch: PitchSlot } = companySlots;
  return (
    <section data-testid="company-page" className={styles.page} data-company={view.domain}>
      <nav aria-label="Breadcrumb" className={styles.crumbs}>
        <ContactsLink to={routes.people}>Contacts</ContactsLink><span aria-hidden="true">/</span>
        <ContactsLink to={routes.companies}>Companies</ContactsLink><span aria-hidden="true">/</span>
        <span aria-current="page">{view.name}</span>
      </nav>
      <CompanyHeader page={page} view={view} profile={profile} />
      {page.actionError ? <p className={styles.actionError} role="alert" data-testid="company-action-error">{page.actionError}</p> : null}
      {view.running ? <EnrichProgress view={view} /> : null}
      <EnrichNotes view={view} summary={profile.summary} canEdit={page.editReason === null} openEditor={page.openEditor} />

      <div className={styles.columns}>
        <div className={styles.main}>
          <Overview view={view} />
          <ResearchCards {...cardProps} />
          <CategoriesCard {...cardProps} />
          {SocialSlot ? <SocialSlot {...cardProps} /> : null}
          <ProfileSections view={view} />
        </div>
        <aside className={styles.side}>
          {profile.hasResearch ? <KeyContactCard {...cardProps} /> : null}
          {PeopleFoundSlot && profile.showPeopleFound ? <PeopleFoundSlot {...cardProps} /> : null}
          <PeopleCard view={view} openCompose={page.openCompose} />
          {PitchSlot ? <PitchSlot {...cardProps} /> : null}
          <MergeFieldsCard view={view} offer={page.chosenOffer} />
        </aside>
      </div>
      <CompanyDialogs page={page} cardProps={cardProps} />
    </section>
  );
}
