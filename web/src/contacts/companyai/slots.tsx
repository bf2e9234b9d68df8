// Puts this folder's cards, dialogs and the Company AI pane into the company page's slots.
import { useOpeningLineWriter } from '../ai';
import { companySlots, type CompanyAiPaneProps, type CompanyCardProps, type ComposeSlotProps, type OffersSlotProps } from '../companies';
import { companiesApi, type Company } from '../../workspace';
import { bridgeOpeningLine, writeOpeningLine, type AiStep } from '../../workspace/ai';
import { runSummary, viewOf } from '../companies';
import { CompanyAiPanel, type CompanyAiTurn } from './CompanyAiPanel';
import { CompanyCompose, type LineWriterState } from './CompanyCompose';
import { OffersDrawer } from './OffersDrawer';
import { PeopleFoundCard } from './PeopleFoundCard';
import { PitchCard } from './PitchCard';
import { SocialCard } from './SocialCard';

function Social(p: CompanyCardProps) {
  return <SocialCard company={p.company} reason={p.editReason} onEdit={() => p.openEditor({})} />;
}

function PeopleFound(p: CompanyCardProps) {
  return <PeopleFoundCard company={p.company} reason={p.addPeopleReason} onChange={p.onCompany} />;
}

function Pitch(p: CompanyCardProps) {
  const offers = p.company.offers;
  return <PitchCard offers={offers} chosen={p.offerId} onSelect={p.onOfferChange} onManage={() => p.openOffers('manage')} onAdd={() => p.openOffers('add')} addReason={p.editReason} />;
}

function Offers(p: OffersSlotProps) {
  // Remounted when it opens in another mode or the right to edit changes, so it reloads from the start.
  return <OffersDrawer key={`${p.mode}:${p.editReason ?? ''}`} open startAdding={p.mode === 'add'} onClose={p.onClose} onChanged={p.reload} blocked={p.editReason} />;
}

const fillPrompt = (missing: string[]) =>
  `Read the homepage, the about page and the news or blog pages. Fill in ${missing.map((m) => (m === 'what' ? 'what they do' : 'talking points about recent launches, projects or hiring')).join(' and ')}.`;

function Compose(p: ComposeSlotProps) {
  const state = useOpeningLineWriter(true);
  const writer: LineWriterState = {
    kind: state.writer.kind,
    connecting: state.connecting,
    connectError: state.error,
    connect: state.connect,
    // The service's writer is asked with the chosen offer; without an AI it falls back to the bridge.
    write: (ask, signal) =>
      writeOpeningLine(state.writer, p.company.id, ask, signal, {
        server: (companyId, contactId, avoid, s) => companiesApi.openingLine(companyId, contactId, avoid, { signal: s }, ask.offerId),
        bridge: bridgeOpeningLine,
      }),
  };
  return (
    <CompanyCompose key={`${p.personId ?? ''}:${p.offerId ?? ''}`} company={p.company} open initialPersonId={p.personId} initialOfferId={p.offerId} onClose={p.onClose}
      onFillWithAi={(missing) => { p.onClose(); p.openEditor({ aiPrompt: fillPrompt(missing.filter((m) => m !== 'firstName')) }); }}
      fillBlocked={p.editReason} writer={writer} />
  );
}

/** The last run as the chat's first two turns: the request and what it saved. */
function lastRunTurns(company: Company, log: AiStep[]): CompanyAiTurn[] {
  const view = viewOf(company);
  const result = view.enrichResult;
  if (!result) return [];
  const summary = runSummary(view)?.text ?? '';
  const patch = result.patch && typeof result.patch === 'object' ? (result.patch as Record<string, unknown>) : {};
  const reply = typeof result.reply === 'string' && result.reply ? result.reply : summary;
  return [
    { role: 'user', text: 'Enrich from website' },
    { role: 'assistant', text: reply, steps: log, meta: summary, before: {}, saved: true, answer: { reply, patch, dropped: [] } },
  ];
}

function AiPane(p: CompanyAiPaneProps) {
  const log: AiStep[] = p.company.enrichLog;
  return (
    <CompanyAiPanel company={p.company} draft={p.draft} onApply={p.applyFields} autoEnrich={p.autoEnrich} initialPrompt={p.prompt} enrichLog={log}
      currentLogoUrl={p.logoUrl} onApplyLogo={p.applyLogo} onEnriched={p.onEnriched}
      replayed={p.lastRun ? lastRunTurns(p.company, log) : undefined} summaryOf={(c) => runSummary(viewOf(c))?.text ?? null} />
  );
}

companySlots.social = Social;
companySlots.peopleFound = PeopleFound;
companySlots.pitch = Pitch;
companySlots.offers = Offers;
companySlots.compose = Compose;
companySlots.aiPane = AiPane;
