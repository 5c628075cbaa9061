import { listUsers } from "../../../lib/users";

/** Lists every user. */
export async function GET() {
  return Response.json(await listUsers());
}

export async function POST(request: Request) {
  const body = await request.json();
  return Response.json(body, { status: 201 });
}
