import { middleEllipsisParts } from "../lib/format";

/**
 * One line of text that, when it does not fit, loses its middle rather than its end (a file
 * path keeps its file name's ending); the whole text shows on hover.
 */
export function MiddleEllipsis({ text, title = text, className }: { text: string; title?: string; className?: string }) {
  const { head, tail } = middleEllipsisParts(text);
  return (
    <span className={className ? `middle-ellipsis ${className}` : "middle-ellipsis"} title={title}>
      <span className="middle-ellipsis-head">{head}</span>
      <span className="middle-ellipsis-tail">{tail}</span>
    </span>
  );
}
