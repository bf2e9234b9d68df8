// The results the assistants send at the end of a streamed answer, as the pages read them: each
// member checked for its kind, an optional one absent or null, members not read passed on. A
// result that does not read ends the answer with an error naming the member.
import * as v from 'valibot';

const str = v.string();
/** Absent or null, read as absent. */
const opt = <S extends v.GenericSchema>(schema: S) =>
  v.pipe(v.nullish(schema), v.transform((x): v.InferOutput<S> | undefined => x ?? undefined));

const resultBase = { reply: opt(str), model: opt(str), provider: opt(str), durationMs: opt(v.number()) };

/** Write to many's assistant: a subject and body proposed, with what it fixed and warns of. */
export const emailAssistResultSchema = v.looseObject({
  ...resultBase,
  subject: opt(str),
  body: opt(str),
  warnings: opt(v.array(str)),
  fixed: opt(v.array(str)),
});

/** Company AI: the fields it proposes and what it dropped, with the logo, social links, people and categories it found. */
export const companyAssistAnswerSchema = v.looseObject({
  ...resultBase,
  patch: opt(v.record(str, v.unknown())),
  dropped: opt(v.array(v.looseObject({ field: str, reason: str }))),
  pages: opt(v.array(v.unknown())),
  logo: v.nullish(v.looseObject({ url: str, hint: v.nullish(str) })),
  social: opt(v.array(v.looseObject({ id: str, network: str, url: str, foundOn: v.nullish(str) }))),
  socialPartial: opt(v.boolean()),
  people: opt(v.array(v.looseObject({ name: v.nullish(str), email: v.nullish(str), phone: v.nullish(str) }))),
  peopleSaved: opt(v.number()),
  categories: v.nullish(v.record(str, v.number())),
  sources: v.optional(v.unknown()),
});
