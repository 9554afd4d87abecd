// Chip label classes by variant and colour. Literal strings: the utility build finds them here.

const LIGHT_BASE =
  '!border font-medium transition-colors data-[checked]:![padding-inline:var(--chip-padding)] data-[checked]:font-semibold data-[checked]:shadow-sm';

const LIGHT_BY_COLOR: Record<string, string> = {
  violet:
    '!border-violet-300 !text-violet-700 !bg-violet-50/60 dark:!border-violet-800 dark:!bg-violet-500/10 dark:!text-violet-300 data-[checked]:!border-violet-500 data-[checked]:!text-violet-700 data-[checked]:!bg-violet-100 dark:data-[checked]:!border-violet-500 dark:data-[checked]:!bg-violet-500/25 dark:data-[checked]:!text-violet-200',
  blue: '!border-blue-300 !text-blue-700 !bg-blue-50/60 dark:!border-blue-800 dark:!bg-blue-500/10 dark:!text-blue-300 data-[checked]:!border-blue-500 data-[checked]:!text-blue-700 data-[checked]:!bg-blue-100 dark:data-[checked]:!border-blue-500 dark:data-[checked]:!bg-blue-500/25 dark:data-[checked]:!text-blue-200',
  pink: '!border-pink-300 !text-pink-700 !bg-pink-50/60 dark:!border-pink-800 dark:!bg-pink-500/10 dark:!text-pink-300 data-[checked]:!border-pink-500 data-[checked]:!text-pink-700 data-[checked]:!bg-pink-100 dark:data-[checked]:!border-pink-500 dark:data-[checked]:!bg-pink-500/25 dark:data-[checked]:!text-pink-200',
  orange:
    '!border-orange-300 !text-orange-700 !bg-orange-50/60 dark:!border-orange-800 dark:!bg-orange-500/10 dark:!text-orange-300 data-[checked]:!border-orange-500 data-[checked]:!text-orange-700 data-[checked]:!bg-orange-100 dark:data-[checked]:!border-orange-500 dark:data-[checked]:!bg-orange-500/25 dark:data-[checked]:!text-orange-200',
  green:
    '!border-emerald-300 !text-emerald-700 !bg-emerald-50/60 dark:!border-emerald-800 dark:!bg-emerald-500/10 dark:!text-emerald-300 data-[checked]:!border-emerald-500 data-[checked]:!text-emerald-700 data-[checked]:!bg-emerald-100 dark:data-[checked]:!border-emerald-500 dark:data-[checked]:!bg-emerald-500/25 dark:data-[checked]:!text-emerald-200',
  gray: '!border-gray-300 !text-gray-600 !bg-white dark:!border-[#2a3a58] dark:!bg-[#10203d] dark:!text-slate-300 data-[checked]:!border-violet-400 data-[checked]:!text-violet-700 data-[checked]:!bg-violet-50 dark:data-[checked]:!border-violet-600 dark:data-[checked]:!bg-violet-500/15 dark:data-[checked]:!text-violet-300',
};

const OTHER_VARIANTS =
  'transition-colors dark:!border-[#2a3a58] dark:!bg-[#10203d] dark:!text-slate-300 dark:hover:!bg-[#162849] dark:data-[checked]:!border-[#3a4f75] dark:data-[checked]:!bg-[#1b2f54] dark:data-[checked]:!text-white dark:data-[disabled]:opacity-75 dark:data-[disabled]:!text-slate-500 dark:data-[disabled]:cursor-not-allowed';

/** Class names of a chip's label for its variant and colour (unlisted colours look gray). */
export function chipLabelClass(variant: string | undefined, color: string | undefined): string {
  if (variant !== 'light') return OTHER_VARIANTS;
  return `${LIGHT_BASE} ${LIGHT_BY_COLOR[color ?? 'gray'] ?? LIGHT_BY_COLOR.gray}`;
}
