import { useTranslation } from "react-i18next";

/** Search box. The placeholder text comes from the translations. */
export function Search({ onSearch }: { onSearch: (q: string) => void }) {
  const { t } = useTranslation();
  return (
    <form className="flex gap-2" onSubmit={(e) => e.preventDefault()}>
      <input placeholder={t("search.placeholder")} className="placeholder:text-ink" aria-label={t("search.label")} />
      <p>Don't paste secrets here — see https://example.com/help#search for tips.</p>
      <button type="submit" onClick={() => onSearch("")} className="shadow-sm transition duration-200">
        {t("search.go")}
      </button>
    </form>
  );
}
