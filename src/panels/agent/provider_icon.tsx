// Provider marks: simple silhouettes of our own drawing, one letter-form per
// known key on a rounded tile; any unknown key shows the generic spark.

const LETTERS: Readonly<Record<string, string>> = {
  openai: "O",
  anthropic: "A",
  claude: "C",
  gemini: "G",
  deepseek: "D",
  alibabacloud: "Q",
  ai302: "3",
  apimart: "M",
  openrouter: "R",
  volcengine: "V",
  zhipu: "Z",
  minimax: "M",
  moonshot: "K",
  xai: "X",
  novita: "N",
  baidu: "B",
  qiniu: "Q",
  modelscope: "S",
  stepfun: "S",
  yi: "Y",
  tripo: "T",
  opencode: "<",
  antigravity: "A",
  qwen: "Q",
  lightricks: "L",
  qel: "Q",
};

export function ProviderIcon({ iconKey, size = 18 }: { iconKey: string; size?: number }) {
  const letter = LETTERS[iconKey];
  return (
    <svg className="provider-icon" data-icon={letter ? iconKey : "generic"} width={size} height={size} viewBox="0 0 24 24" aria-hidden="true">
      <rect x="1" y="1" width="22" height="22" rx="6" fill="currentColor" opacity="0.18" />
      {letter ? (
        <text x="12" y="16.5" textAnchor="middle" fontSize="13" fontWeight="700" fill="currentColor" fontFamily="sans-serif">
          {letter}
        </text>
      ) : (
        <path d="M12 4l1.9 5.1L19 11l-5.1 1.9L12 18l-1.9-5.1L5 11l5.1-1.9z" fill="currentColor" />
      )}
    </svg>
  );
}
