/** `folder` and a name inside it, with the folder's own separator: ("/a", "b") → "/a/b", ("C:\\", "b") → "C:\\b". */
export function joinPath(folder: string, name: string): string {
  const separator = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  return folder.endsWith(separator) ? `${folder}${name}` : `${folder}${separator}${name}`;
}
