from fastapi import APIRouter
router = APIRouter(prefix="/items")

@router.get("/{item_id}")
async def read_item(item_id: int) -> dict:
    """One item."""
    return {"id": item_id}

class Item(BaseModel):
    name: str
